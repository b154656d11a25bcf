// The run-time library's text console with direct video output, in its
// full-screen window of 80 x 25: characters go straight into the video
// memory of the current mode at the BIOS cursor, which the console reads
// before and moves after every character, so the hardware cursor always
// shows where the next character lands.
//
// Control characters behave as the library's console output treats them:
// CR returns to column 1, LF moves down a row (no carriage return), BS moves
// left within the row, BEL writes nothing. Past column 80 output wraps to
// column 1 of the next row; past row 25 the window scrolls up one row and
// the new bottom row is blank in the current attribute.
#include "host_machine.h"
#include "pc.h"
#include "platform.h"

enum : uint8_t { COLUMNS = 80, ROWS = 25 };

static uint8_t current_attr;
static uint8_t start_attr;

void console_power_on() {
    current_attr = 0x07;
    start_attr = 0x07;
}

void console_program_start() {
    uint16_t position = video_cursor_position();
    uint16_t offset = static_cast<uint16_t>((position >> 8) * 160 + (position & 0xFF) * 2 + 1);
    start_attr = far_peek8(host::video_segment(), offset);
    current_attr = start_attr;
}

static void scroll_up() {
    uint16_t segment = host::video_segment();
    far_move(segment, 0, 160, 160 * (ROWS - 1));
    far_fill16(segment, 160 * (ROWS - 1), static_cast<uint16_t>(current_attr << 8 | ' '), COLUMNS);
}

void con_set_attr(uint8_t attribute) {
    current_attr = attribute;
}

uint8_t con_start_attr(void) {
    return start_attr;
}

void con_goto(uint8_t column, uint8_t row) {
    if (column < 1 || column > COLUMNS || row < 1 || row > ROWS) {
        return; // outside the window: the library leaves the cursor where it is
    }
    video_set_cursor_position(static_cast<uint16_t>((row - 1) << 8 | (column - 1)));
}

void con_put_char(uint8_t ch) {
    uint16_t position = video_cursor_position();
    int row = position >> 8;
    int column = position & 0xFF;
    switch (ch) {
    case '\r':
        column = 0;
        break;
    case '\n':
        ++row;
        break;
    case '\b':
        if (column > 0) {
            --column;
        }
        break;
    case '\a':
        break;
    default:
        far_poke16(host::video_segment(), static_cast<uint16_t>(row * 160 + column * 2),
                   static_cast<uint16_t>(current_attr << 8 | ch));
        ++column;
        break;
    }
    if (column >= COLUMNS) {
        column = 0;
        ++row;
    }
    if (row >= ROWS) {
        scroll_up();
        row = ROWS - 1;
    }
    video_set_cursor_position(static_cast<uint16_t>(row << 8 | column));
}

void con_clear_eol(void) {
    uint16_t position = video_cursor_position();
    int row = position >> 8;
    int column = position & 0xFF;
    far_fill16(host::video_segment(), static_cast<uint16_t>(row * 160 + column * 2),
               static_cast<uint16_t>(current_attr << 8 | ' '),
               static_cast<uint16_t>(COLUMNS - column));
}

namespace host {

uint8_t console_attr() {
    return current_attr;
}

} // namespace host
