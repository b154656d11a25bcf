// The host loop's own lookup tables, rebuilt after every block header from
// the code lengths and the common tables (archive/decoder.cpp, which the
// real-mode loop reads in their own format). One load of an entry gives
// what the symbol is and how many bits its code takes.
//
// symbol_entries, indexed by the stream's next 12 bits:
//   a literal:       bit 31 set, the byte in bits 16-23, the code's bits in 0-4
//   a match:         the match length (3-256) in bits 16-24, the code's bits in 0-4
//   a longer code:   ENTRY_TREE, the root of its tree (branch0/branch1) in bits 16-31
// position_entries, indexed by the next 8 bits:
//   the distance of the class's first position (1, 2, 3, 5, ... 4097) in bits
//   16-28, the extra bits that follow the code in bits 8-11, the code's bits
//   in 0-4; or ENTRY_TREE and a tree root as above.
#pragma once

#include <stdint.h>

#include "archive/lh5_format.h"

enum : uint32_t {
    ENTRY_CODE_BITS = 0x1F,
    ENTRY_TREE = 0x8000,
    ENTRY_LITERAL = 0x80000000,
    ENTRY_VALUE_SHIFT = 16,
    ENTRY_EXTRA_SHIFT = 8,
    ENTRY_EXTRA_MASK = 0xF,
};

extern uint32_t symbol_entries[1 << LH5_SYMBOL_TABLE_BITS];
extern uint32_t position_entries[1 << LH5_AUX_TABLE_BITS];

// The entry of a literal/length symbol whose code takes code_bits.
inline uint32_t symbol_entry(uint32_t symbol, uint32_t code_bits) {
    return symbol < LH5_LITERALS ? ENTRY_LITERAL | symbol << ENTRY_VALUE_SHIFT | code_bits
                                 : (symbol - LH5_MATCH_BIAS) << ENTRY_VALUE_SHIFT | code_bits;
}

// The entry of position class cls (0-13) whose code takes code_bits.
inline uint32_t position_entry(uint32_t cls, uint32_t code_bits) {
    uint32_t extra = cls > 1 ? cls - 1 : 0;
    uint32_t first = cls > 1 ? 1U << extra : cls;
    return (first + 1) << ENTRY_VALUE_SHIFT | extra << ENTRY_EXTRA_SHIFT | code_bits;
}

// Both tables for the block whose header has just been read.
void build_lookup_entries(void);
