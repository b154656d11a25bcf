// The symbols of the code being read that have a length, in symbol order,
// and how many there are of each length: gathered as the lengths are read,
// so that the table build never looks at the unused symbols (of the 510
// literal/length symbols a block of the demo uses 58 on average). Shared by
// archive/decoder.cpp and the real-mode reader of the literal lengths
// (archive/dos/length_items.S), which takes the offsets from the macros.
#pragma once

#include "archive/lh5_format.h"

#define CODES_IN_USE_COUNT 0    // uint16[17]: symbols of each length (0 unused)
#define CODES_IN_USE_SYMBOLS 34 // uint16: how many symbols the list holds
#define CODES_IN_USE_SYMBOL 36  // uint16[510]: the symbols
#define CODES_IN_USE_BYTES 1056

#ifndef __ASSEMBLER__

#include <stddef.h>
#include <stdint.h>

struct CodesInUse {
    uint16_t count[LH5_MAX_CODE_BITS + 1];
    uint16_t symbols;
    uint16_t symbol[LH5_SYMBOLS];
};

static_assert(offsetof(CodesInUse, count) == CODES_IN_USE_COUNT);
static_assert(offsetof(CodesInUse, symbols) == CODES_IN_USE_SYMBOLS);
static_assert(offsetof(CodesInUse, symbol) == CODES_IN_USE_SYMBOL);
static_assert(sizeof(CodesInUse) == CODES_IN_USE_BYTES);

// The one list of the decoder, by this name also in the assembly.
extern "C" CodesInUse codes_in_use;

#endif
