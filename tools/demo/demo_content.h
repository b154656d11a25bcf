// The kinds of content the demo game is made of, each from a seed, the same
// on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace demo {

using Bytes = std::vector<uint8_t>;

// splitmix64: the only source of variety, seeded per file.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    // Small values far more often than large ones.
    uint32_t skewed(uint32_t n) {
        uint32_t a = below(n), b = below(n);
        return a < b ? a : b;
    }
};

// ------------------------------------------------------------ demo_text.cpp
struct TextStyle {
    int vocabulary; // how many of the words are used
    int width;      // line width
};
extern const int WORD_COUNT;

// Paragraphs wrapped at the style's width, DOS line ends, headings between
// them; exactly size bytes, ending in a line end.
Bytes document(uint64_t seed, size_t size, const TextStyle& style, const char* title);
// The game's launcher, padded to size bytes with remarks.
Bytes batch_file(size_t size);

// ------------------------------------------------------------ demo_binary.cpp
// An MZ program: code built from recurring sequences (reuse_share percent)
// and tables (table_share percent), then a data segment of strings.
Bytes mz_program(uint64_t seed, size_t size, int table_share, int reuse_share, const char* strings);
// The same with a real program in its load image that says what it is and
// returns to DOS; the rest of the file is its overlay.
Bytes game_program(uint64_t seed, size_t size, int table_share, int reuse_share,
                   const char* strings);
Bytes pif_file(size_t size);
Bytes icon_file(uint64_t seed, size_t size);
Bytes game_data(uint64_t seed, size_t size);
Bytes pictures(uint64_t seed, size_t size);

} // namespace demo
