// Table slots filled with one value, in real mode: one string instruction
// per run, where a slot a step of a loop would cost four instructions and a
// block header fills 4,096 of them.
#pragma once

#include <stdint.h>

static inline void fill_slots(uint16_t* slot, uint16_t value, uint16_t count) {
    uint32_t to = reinterpret_cast<uint32_t>(slot), n = count;
    asm volatile("rep stosw" : "+D"(to), "+c"(n) : "a"(value) : "memory");
}
