// BIOS video services (int 10h).
#include "platform.h"
#include "dos_internal.h"
#include "regs.h"

// One Regs is both request and result, so afterwards its registers hold what the BIOS returned,
// and the getters read their answers there.
static void video_call(Regs* regs) {
    intcall(0x10, regs, regs);
}

void bios_set_video_mode(uint8_t mode) {
    Regs regs;
    regs_init(&regs);
    regs.al = mode; // AH = 00h
    video_call(&regs);
}

uint8_t bios_get_video_mode(void) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x0F;
    video_call(&regs);
    return regs.al;
}

void bios_get_cursor(uint16_t* shape, uint16_t* position) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x03; // BH = 0: page 0
    video_call(&regs);
    *shape = regs.cx;
    *position = regs.dx;
}

void bios_set_cursor_shape(uint16_t shape) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x01;
    regs.cx = shape;
    video_call(&regs);
}

void bios_set_cursor_position(uint16_t position) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x02;
    // DH is the row and DL the column, both from 0: 0x0305 is row 3, column 5.
    regs.dx = position;
    video_call(&regs);
}
