// A file written under a temporary name beside its place and renamed over
// it only when complete: a build or an extract that fails (a full disk, bad
// input) or is stopped by Ctrl-C, SIGTERM or SIGHUP leaves whatever was
// there as it was, and no temporary file.
#pragma once

#include "pack_util.h"

#include <cstdio>
#include <string>

namespace pack {

class OutputFile {
  public:
    // Creates the temporary file in path's directory. Throws Failure.
    explicit OutputFile(const std::string& path);
    // Removes the temporary file unless commit() renamed it.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const uint8_t* bytes, size_t size);
    void write(const Bytes& bytes) { write(bytes.data(), bytes.size()); }
    // Bytes written so far, where the next write goes.
    uint64_t position() const { return position_; }
    // Goes back to offset and drops everything from there on.
    void truncate(uint64_t offset);
    // Writes bytes at offset, then returns to the end.
    void overwrite(uint64_t offset, const Bytes& bytes);
    // Flushes, closes and renames the file into place. Throws Failure.
    void commit();

  private:
    [[noreturn]] void fail(const char* what) const;

    std::string path_, temporary_;
    FILE* file_ = nullptr;
    uint64_t position_ = 0;
    int live_slot_ = -1; // where the signal handler finds the temporary name
};

} // namespace pack
