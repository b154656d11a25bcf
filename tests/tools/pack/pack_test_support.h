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

// An archive written byte by byte: the stub, entries, the end marker. The
// stub's settings record counts against what the entries' headers add up to,
// as the packer's would.
struct HandMade {
    Bytes file;
    uint64_t unpacked_total = 0;
    HandMade();
    // An entry whose header says what it is told, whatever the data.
    void add(const std::string& name, char method, const Bytes& packed, uint32_t unpacked_size,
             uint16_t crc);
    void add_stored(const std::string& name, const Bytes& data);
    // Packed by the encoder, with extra bytes behind the stream that the
    // header counts as packed data.
    void add_packed(const std::string& name, const Bytes& data, const Bytes& slack = {});
    void add_raw(const Bytes& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); }
    // The file with its end marker and its record's total_bytes.
    Bytes finished() const;
};

// Test data, the same on every run.
Bytes random_bytes(size_t size, uint32_t seed);
Bytes english_text(size_t size, uint32_t seed);

} // namespace pack_test
