// Whole small files written in one go (the runner's screen dumps and FM
// capture), every failure seen: a short write, a full disk at the final
// flush, a file that cannot be created.
#pragma once

#include <cstddef>
#include <string>

// Writes a whole file; false with error set to "PATH: reason" on any failure.
bool write_whole_file(const std::string& path, const void* data, size_t size, std::string& error);
