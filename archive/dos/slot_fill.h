// Table slots filled with one value, in real mode: string instructions,
// where a slot a step of a loop would cost four instructions. A double word
// takes two slots at once, so a run of n slots costs about n / 2.
#pragma once

#include <stdint.h>

static inline void fill_slots(uint16_t* slot, uint16_t value, uint16_t count) {
    uint32_t to = reinterpret_cast<uint32_t>(slot), n = count;
    uint32_t pair = static_cast<uint32_t>(value) << 16 | value;
    asm volatile("shrw $1, %%cx\n\t"
                 "jnc 1f\n\t"
                 "stosw\n"
                 "1:\trep stosl"
                 : "+D"(to), "+c"(n)
                 : "a"(pair)
                 : "memory", "cc");
}

// count bytes of 0 (the code lengths of a new block), four at a time.
static inline void clear_bytes(uint8_t* at, uint16_t count) {
    uint32_t to = reinterpret_cast<uint32_t>(at), n = count;
    asm volatile("movw %%cx, %%dx\n\t"
                 "shrw $2, %%cx\n\t"
                 "rep stosl\n\t"
                 "movw %%dx, %%cx\n\t"
                 "andw $3, %%cx\n\t"
                 "rep stosb"
                 : "+D"(to), "+c"(n)
                 : "a"(0)
                 : "memory", "cc", "edx");
}
