// Table slots filled with one value, on the host: a plain loop, which the
// compiler vectorises.
#pragma once

#include <stdint.h>
#include "mem.h"

static inline void fill_slots(uint16_t* slot, uint16_t value, uint16_t count) {
    while (count-- != 0) {
        *slot++ = value;
    }
}

// count bytes of 0 (the code lengths of a new block).
static inline void clear_bytes(uint8_t* at, uint16_t count) {
    memset(at, 0, count);
}
