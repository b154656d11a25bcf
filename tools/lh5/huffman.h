// Code lengths and canonical codes of the lh5 Huffman codes.
#pragma once

#include <cstdint>

namespace pack {

enum { MAX_CODE_LENGTH = 16 };

// Optimal lengths, at most limit, for the symbols with a nonzero frequency;
// 0 for the others (symbols at most 1024). A single used symbol gets length 0 too: it is sent as a
// count-0 code that costs no bits. Returns the number of used symbols.
int build_code_lengths(const uint32_t* freq, int symbols, int limit, uint8_t* lengths);

// Canonical codes: for each length, consecutive codes in symbol order.
void build_codes(const uint8_t* lengths, int symbols, uint16_t* codes);

} // namespace pack
