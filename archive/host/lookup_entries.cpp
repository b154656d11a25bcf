// The host loop's lookup tables (lookup_entries.h) for a new block.
#include "lookup_entries.h"

#include "archive/decoder_state.h"

enum : uint32_t {
    SYMBOL_BITS = LH5_SYMBOL_TABLE_BITS,
    SYMBOL_SLOTS = 1U << SYMBOL_BITS,
    POSITION_SLOTS = 1U << LH5_AUX_TABLE_BITS,
};

uint32_t symbol_entries[SYMBOL_SLOTS];
uint32_t position_entries[POSITION_SLOTS];

// Slot by slot from the common table: for a code without lengths (a
// single symbol, or a set of zero lengths that keeps the last table) and
// for the small position table.
static void copy_common_symbols(void) {
    for (uint32_t slot = 0; slot < SYMBOL_SLOTS; ++slot) {
        uint32_t value = decoder.symbol_lookup[slot];
        symbol_entries[slot] = value >= LH5_SYMBOLS
                                   ? ENTRY_TREE | value << ENTRY_VALUE_SHIFT
                                   : symbol_entry(value, decoder.symbol_lengths[value]);
    }
}

static void copy_common_positions(void) {
    for (uint32_t slot = 0; slot < POSITION_SLOTS; ++slot) {
        uint32_t value = decoder.aux_lookup[slot];
        position_entries[slot] = value >= LH5_POSITIONS
                                     ? ENTRY_TREE | value << ENTRY_VALUE_SHIFT
                                     : position_entry(value, decoder.aux_lengths[value]);
    }
}

// A complete code (the header reader has checked it) straight from its
// lengths, canonically as the common table: shorter codes first, and
// within a length the symbols in order. The slots of the codes longer than
// the table keep the common table's tree roots.
static void build_symbols(void) {
    const uint8_t* lengths = decoder.symbol_lengths;
    // Four counts side by side, so that runs of one length do not wait on
    // each other's increments.
    uint32_t counts[4][LH5_MAX_CODE_BITS + 1] = {};
    for (uint32_t symbol = 0; symbol < LH5_SYMBOLS; ++symbol) {
        ++counts[symbol & 3][lengths[symbol]];
    }
    uint32_t count[LH5_MAX_CODE_BITS + 1];
    for (uint32_t length = 0; length <= LH5_MAX_CODE_BITS; ++length) {
        count[length] =
            counts[0][length] + counts[1][length] + counts[2][length] + counts[3][length];
    }
    if (count[0] == LH5_SYMBOLS) {
        copy_common_symbols();
        return;
    }
    uint32_t next[SYMBOL_BITS + 1];
    uint32_t slot = 0;
    for (uint32_t length = 1; length <= SYMBOL_BITS; ++length) {
        next[length] = slot;
        slot += count[length] << (SYMBOL_BITS - length);
    }
    for (uint32_t symbol = 0; symbol < LH5_SYMBOLS; ++symbol) {
        uint32_t length = lengths[symbol];
        if (length == 0 || length > SYMBOL_BITS) {
            continue;
        }
        uint32_t entry = symbol_entry(symbol, length);
        uint32_t* at = symbol_entries + next[length];
        uint32_t slots = 1U << (SYMBOL_BITS - length);
        next[length] += slots;
        if (slots <= 2) {
            at[0] = entry;
            at[slots - 1] = entry;
            continue;
        }
        for (uint32_t k = 0; k < slots; k += 4) { // four at a time: one vector store
            at[k] = entry;
            at[k + 1] = entry;
            at[k + 2] = entry;
            at[k + 3] = entry;
        }
    }
    for (; slot < SYMBOL_SLOTS; ++slot) {
        symbol_entries[slot] = ENTRY_TREE | uint32_t{decoder.symbol_lookup[slot]}
                                                << ENTRY_VALUE_SHIFT;
    }
}

void build_lookup_entries(void) {
    build_symbols();
    copy_common_positions();
}
