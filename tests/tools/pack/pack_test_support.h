// Helpers of the packer's tests: scratch directories, files, the built
// tools run as processes, and test data.
#pragma once

#include "pack_util.h"

#include <filesystem>
#include <string>

namespace pack_test {

namespace fs = std::filesystem;
using pack::Bytes;

// A fresh directory for the running test, removed by the next run.
fs::path scratch_dir();

void write_bytes(const fs::path& path, const Bytes& bytes);
Bytes read_bytes(const fs::path& path);

struct Outcome {
    int exit_code;
    std::string output; // stdout, then stderr
    std::string errors; // stderr alone
};
// Runs a shell command line.
Outcome run(const std::string& command);
// Runs ostrin-pack with the arguments (already quoted where needed).
Outcome pack_tool(const std::string& arguments);
std::string quote(const fs::path& path);

// Test data, the same on every run.
Bytes random_bytes(size_t size, uint32_t seed);
Bytes english_text(size_t size, uint32_t seed);

} // namespace pack_test
