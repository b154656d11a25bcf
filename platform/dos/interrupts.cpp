// Interrupt vectors (int 21h 25h/35h) and the timer entry's address.
#include "platform.h"
#include "regs.h"

uint32_t int_get_vector(uint8_t number) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x35;
    regs.al = number;
    dos_call(&regs);
    return static_cast<uint32_t>(regs.es) << 16 | regs.bx;
}

void int_set_vector(uint8_t number, uint32_t far_address) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x25;
    regs.al = number;
    regs.ds = static_cast<uint16_t>(far_address >> 16);
    regs.dx = static_cast<uint16_t>(far_address);
    dos_call(&regs);
}

uint32_t timer_stub_address(void) {
    extern char timer_entry[];
    return far_code_address(timer_entry);
}

// Until the music player is linked in, a timer tick only acknowledges the
// interrupt controller.
extern "C" __attribute__((weak)) uint32_t fm_tick(void) {
    port_out8(0x20, 0x20);
    return 0;
}
