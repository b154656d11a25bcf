// BIOS read key (int 16h/00h) and DOS direct console input (int 21h/07h).
#include "platform.h"
#include "regs.h"

uint16_t bios_read_key(void) {
    Regs regs;
    regs_init(&regs); // AH = 00h
    intcall(0x16, &regs, &regs);
    return regs.ax;
}

uint8_t dos_read_char(void) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x07;
    dos_call(&regs);
    return regs.al;
}
