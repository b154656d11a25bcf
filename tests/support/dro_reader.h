// Reading a DOSBox raw OPL capture, version 2.0, for the tests: the header
// and the register writes with the milliseconds at which they happen.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace dro_reader {

// Turns the bytes of a capture into its header fields and a flat list of register writes, each
// stamped with the milliseconds added up from the delays before it. read_file loads the bytes and
// passes them to parse, which gives up at the first thing it cannot accept and returns what it has
// so far with valid still false. Callers must therefore check valid before relying on writes.
struct Write {
    uint8_t reg;
    uint8_t value;
    uint32_t ms;
    bool operator==(const Write&) const = default;
};

struct Capture {
    bool valid = false; // signature, version 2.0 and sizes as they should be
    uint32_t pairs = 0;
    uint32_t length_ms = 0;
    uint8_t hardware = 0, format = 0, compression = 0;
    std::vector<Write> writes;
};

inline uint32_t little_endian(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = count; i-- > 0;) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

inline Capture parse(const std::vector<uint8_t>& b) {
    Capture capture;
    // The size test runs first, which keeps the fixed header offsets, up to 25, in bounds.
    if (b.size() < 26 || std::string(b.begin(), b.begin() + 8) != "DBRAWOPL" ||
        little_endian(b, 8, 2) != 2 || little_endian(b, 10, 2) != 0) {
        return capture;
    }
    capture.pairs = little_endian(b, 12, 4);
    capture.length_ms = little_endian(b, 16, 4);
    capture.hardware = b[20], capture.format = b[21], capture.compression = b[22];
    uint8_t short_delay = b[23], long_delay = b[24], map_length = b[25];
    size_t at = 26 + map_length;
    // The pairs must fill the rest exactly, so b[at + 1] below exists.
    if (b.size() != at + 2 * static_cast<size_t>(capture.pairs)) {
        return capture;
    }
    uint32_t ms = 0;
    for (; at < b.size(); at += 2) {
        uint8_t code = b[at], value = b[at + 1];
        if (code == short_delay) {
            // Delays are stored less one: a short 0 is 1 ms, a long 2 is 3 * 256 = 768 ms.
            ms += value + 1u;
        } else if (code == long_delay) {
            ms += (value + 1u) * 256;
        } else if ((code & 0x7F) < map_length) {
            capture.writes.push_back({b[26 + (code & 0x7F)], value, ms});
        } else {
            return capture;
        }
    }
    capture.valid = true;
    return capture;
}

inline Capture read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return parse(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

inline bool is_key_on(const Write& w) {
    return w.reg >= 0xB0 && w.reg <= 0xB8 && (w.value & 0x20) != 0;
}

} // namespace dro_reader
