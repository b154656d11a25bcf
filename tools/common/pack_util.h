// Small helpers of the packer: whole-file I/O and the error that ends a
// command with a message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pack {

using Bytes = std::vector<uint8_t>;

// Ends the current command: main prints the text and exits with code.
struct Failure : std::runtime_error {
    int code;
    Failure(const std::string& text, int exit_code = 1)
        : std::runtime_error(text), code(exit_code) {}
};

enum ExitCode { EXIT_OK = 0, EXIT_FAIL = 1, EXIT_USAGE = 2 };

Bytes read_file(const std::string& path);
// A file a person writes or names as an input (a settings file, a list, a
// stub): refused at once when it is no regular file (a device, a pipe) or
// holds more than most bytes, with what it should have been in the message.
Bytes read_input_file(const std::string& path, uint64_t most, const char* what);

// The candidate closest to word by edit distance, or empty when none is
// close enough to be a likely misspelling.
std::string nearest_name(const std::string& word, const std::vector<std::string>& candidates);
// A name as it may be printed: control bytes, DEL and bytes past ASCII as
// \xNN, so that no entry name can move the cursor or retitle a terminal.
std::string printable(const std::string& name);
void write_file(const std::string& path, const Bytes& bytes);

inline void put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
inline void put32(Bytes& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
inline uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t get32(const uint8_t* p) {
    return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16;
}

} // namespace pack
