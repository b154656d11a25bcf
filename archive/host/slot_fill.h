// Table slots filled with one value, on the host: a plain loop, which the
// compiler vectorises.
#pragma once

#include <stdint.h>

static inline void fill_slots(uint16_t* slot, uint16_t value, uint16_t count) {
    while (count-- != 0) {
        *slot++ = value;
    }
}
