// The display adapter and the BIOS video services (interrupt 10h) the
// installer calls. The adapter is colour (mode 3, B800h) unless the machine
// is set monochrome: then it stays in mode 7 (B000h) whatever mode is asked
// for, as an MDA or Hercules card does. The BIOS keeps mode, cursor shape
// and cursor position in its data area, where the real BIOS keeps them.
#include "host_machine.h"
#include "pc.h"
#include "platform.h"

enum : uint16_t {
    PAGE_CELLS = 80 * 25,
    BLANK_CELL = 0x0720,
    // Lines 6-7 in every text mode, mode 7 included, as DOSBox 0.74's BIOS
    // sets them (an MDA's own BIOS takes 0B0Ch in mode 7).
    TEXT_CURSOR = 0x0607,
};

static bool monochrome_adapter;

uint16_t video_cursor_position() {
    return far_peek16(BDA_SEGMENT, BDA_CURSOR_POSITION);
}

void video_set_cursor_position(uint16_t position) {
    far_poke16(BDA_SEGMENT, BDA_CURSOR_POSITION, position);
}

void bios_set_cursor_position(uint16_t position) {
    video_set_cursor_position(position);
}

void bios_set_video_mode(uint8_t mode) {
    bool keep_memory = (mode & 0x80) != 0;
    mode &= 0x7F;
    if (monochrome_adapter) {
        mode = 7;
    } else if (mode != 2 && mode != 3) {
        return; // the simulated colour adapter has only its 80 x 25 text modes
    }
    far_poke8(BDA_SEGMENT, BDA_VIDEO_MODE, mode);
    far_poke16(BDA_SEGMENT, BDA_VIDEO_COLUMNS, 80);
    far_poke16(BDA_SEGMENT, BDA_VIDEO_PAGE_BYTES, 4096);
    far_poke16(BDA_SEGMENT, BDA_VIDEO_PAGE_START, 0);
    for (uint16_t page = 0; page < 8; ++page) {
        far_poke16(BDA_SEGMENT, static_cast<uint16_t>(BDA_CURSOR_POSITION + 2 * page), 0);
    }
    far_poke16(BDA_SEGMENT, BDA_CURSOR_SHAPE, TEXT_CURSOR);
    far_poke8(BDA_SEGMENT, BDA_VIDEO_PAGE, 0);
    far_poke16(BDA_SEGMENT, BDA_CRTC_PORT, mode == 7 ? 0x3B4 : 0x3D4);
    far_poke8(BDA_SEGMENT, BDA_VIDEO_ROWS, 24);
    if (!keep_memory) {
        far_fill16(host::video_segment(), 0, BLANK_CELL, PAGE_CELLS);
    }
}

uint8_t bios_get_video_mode(void) {
    return far_peek8(BDA_SEGMENT, BDA_VIDEO_MODE);
}

void bios_get_cursor(uint16_t* shape, uint16_t* position) {
    *shape = far_peek16(BDA_SEGMENT, BDA_CURSOR_SHAPE);
    *position = video_cursor_position();
}

void bios_set_cursor_shape(uint16_t shape) {
    far_poke16(BDA_SEGMENT, BDA_CURSOR_SHAPE, shape);
}

void video_power_on() {
    monochrome_adapter = false;
    bios_set_video_mode(3);
}

namespace host {

void set_monochrome(bool mono) {
    monochrome_adapter = mono;
    bios_set_video_mode(mono ? 7 : 3);
}

uint8_t video_mode() {
    return bios_get_video_mode();
}

uint16_t video_segment() {
    return text_page_segment(video_mode());
}

const uint8_t* text_page() {
    return &host_memory[far_linear(video_segment(), 0)];
}

uint16_t cursor_shape() {
    return far_peek16(BDA_SEGMENT, BDA_CURSOR_SHAPE);
}

uint16_t cursor_position() {
    return video_cursor_position();
}

uint8_t console_attr() {
    return console_current_attr();
}

} // namespace host
