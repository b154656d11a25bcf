// The literal/length lookup table's entries on the host: the symbol itself,
// or the node its tree starts at (the real-mode build packs more into them:
// archive/dos/symbol_table_entry.h).
#pragma once

#include <stdint.h>

#include "archive/lh5_format.h"

// The bits the literal/length symbols are looked up by.
#define SYMBOL_LOOKUP_BITS LH5_SYMBOL_TABLE_BITS

static inline uint16_t symbol_table_entry(uint16_t symbol, uint16_t /*length*/) {
    return symbol;
}

static inline uint16_t tree_table_entry(uint16_t node) {
    return node;
}

static inline uint16_t tree_of_table_entry(uint16_t entry) {
    return entry;
}

// The entries hold no lengths: a block without symbols keeps them as they are.
static inline void entries_take_no_bits(uint16_t* /*table*/, uint16_t /*slots*/) {}
