// Interrupt vectors and the timer entry's address.
#include "platform.h"
#include "regs.h"

// The vector table is read and written in place rather than through DOS
// (25h/35h): a DOS call would enable interrupts, and the music swaps the
// timer vector and the timer's rate together with interrupts disabled.
uint32_t int_get_vector(uint8_t number) {
    uint16_t at = static_cast<uint16_t>(number * 4);
    return static_cast<uint32_t>(far_peek16(0, static_cast<uint16_t>(at + 2))) << 16 |
           far_peek16(0, at);
}

void int_set_vector(uint8_t number, uint32_t far_address) {
    uint16_t at = static_cast<uint16_t>(number * 4);
    uint32_t flags;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    far_poke16(0, at, static_cast<uint16_t>(far_address));
    far_poke16(0, static_cast<uint16_t>(at + 2), static_cast<uint16_t>(far_address >> 16));
    asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
}

uint32_t timer_stub_address(void) {
    extern char timer_entry[];
    return far_code_address(timer_entry);
}
