// The literal/length lookup table's entries in real mode, as the assembly
// loop (archive/dos/decode_run.S) reads them: one load gives the code length
// in the low byte, ready as a shift count, and the byte to store in the high
// one, so that a literal costs a single table read.
//   literal c, code length n (0-10):  n | c << 8
//   match symbol s (256-509):         0x80 | n | (s - 256) << 8
//   tree root node k (510-1018):      0xA0 | bit 8 of k - 510 at bit 6, its low byte << 8;
//                                     no bits taken: the walk and the symbol's own length do it
// The other tables (pre-tree, position code) keep plain symbols.
#pragma once

#include <stdint.h>

#include "archive/lh5_format.h"
#include "symbol_lookup_bits.h"

enum : uint16_t {
    ENTRY_LENGTH_BITS = 0x1F,
    ENTRY_MATCH = 0x80,
    ENTRY_TREE = 0x20,
    ENTRY_TREE_HIGH_NODE = 0x40,
};

static inline uint16_t symbol_table_entry(uint16_t symbol, uint16_t length) {
    return static_cast<uint16_t>(symbol << 8 | (symbol >= LH5_LITERALS ? ENTRY_MATCH : 0) | length);
}

static inline uint16_t tree_table_entry(uint16_t node) {
    uint16_t k = static_cast<uint16_t>(node - LH5_SYMBOLS);
    return static_cast<uint16_t>(k << 8 | (k >> 2 & ENTRY_TREE_HIGH_NODE) | ENTRY_TREE |
                                 ENTRY_MATCH);
}

static inline bool entry_is_tree(uint16_t entry) {
    return (entry & ENTRY_TREE) != 0;
}

static inline uint16_t tree_of_table_entry(uint16_t entry) {
    return static_cast<uint16_t>((entry >> 8 | (entry & ENTRY_TREE_HIGH_NODE) << 2) + LH5_SYMBOLS);
}

static inline uint16_t entry_symbol(uint16_t entry) {
    return static_cast<uint16_t>(entry >> 8 | (entry & ENTRY_MATCH) << 1);
}

// A block whose literal/length code has no symbol at all keeps the table of
// the block before, and each of its symbols takes no bits (their lengths are
// all 0 now): the entries lose their lengths, so that the loop sees that too.
static inline void entries_take_no_bits(uint16_t* table, uint16_t slots) {
    for (uint16_t i = 0; i < slots; ++i) {
        if (!entry_is_tree(table[i])) {
            table[i] = static_cast<uint16_t>(table[i] & ~ENTRY_LENGTH_BITS);
        }
    }
}
