// The run-time library's text console with direct video output, in its
// full-screen window of 80 x 25: characters go straight into the video
// memory of the current mode at the BIOS cursor, which the console reads
// before and moves after every character or run of characters, so the
// hardware cursor shows where the next character lands.
//
// Control characters: CR returns to column 1, LF moves down a row (no
// carriage return), BS moves left within the row, BEL writes nothing. Past
// column 80 output wraps to column 1 of the next row; past row 25 the window
// scrolls up one row and the new bottom row is blank in the current
// attribute. Written once for both targets, over the BIOS data area and
// the cursor service, so that the figures land in the same cells on both.
#include "platform.h"

enum : uint8_t { COLUMNS = 80, ROWS = 25 };
enum : uint16_t { BDA_VIDEO_MODE = 0x49, BDA_CURSOR_POSITION = 0x50 };

static uint8_t current_attr;
static uint8_t start_attr;

static uint16_t video_segment(void) {
    return text_page_segment(far_peek8(BDA_SEGMENT, BDA_VIDEO_MODE));
}

static uint16_t cursor_position(void) {
    return far_peek16(BDA_SEGMENT, BDA_CURSOR_POSITION);
}

static uint16_t cell_offset(uint8_t row, uint8_t column) {
    return static_cast<uint16_t>(row * 160 + column * 2);
}

void console_start(void) {
    uint16_t position = cursor_position();
    start_attr = far_peek8(video_segment(),
                           static_cast<uint16_t>(cell_offset(position >> 8, position & 0xFF) + 1));
    current_attr = start_attr;
}

uint8_t console_current_attr(void) {
    return current_attr;
}

void con_set_attr(uint8_t attribute) {
    current_attr = attribute;
}

uint8_t con_start_attr(void) {
    return start_attr;
}

static bool in_window(uint8_t column, uint8_t row) {
    return column >= 1 && column <= COLUMNS && row >= 1 && row <= ROWS;
}

static uint16_t window_position(uint8_t column, uint8_t row) {
    return static_cast<uint16_t>((row - 1) << 8 | (column - 1));
}

void con_goto(uint8_t column, uint8_t row) {
    if (!in_window(column, row)) {
        return; // outside the window: the library leaves the cursor where it is
    }
    bios_set_cursor_position(window_position(column, row));
}

// One character at position (row << 8 | column); returns the position after
// it.
static uint16_t put_at(uint16_t segment, uint16_t position, uint8_t ch) {
    uint8_t row = static_cast<uint8_t>(position >> 8);
    uint8_t column = static_cast<uint8_t>(position);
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
        far_poke16(segment, cell_offset(row, column),
                   static_cast<uint16_t>(current_attr << 8 | ch));
        ++column;
        break;
    }
    if (column >= COLUMNS) {
        column = 0;
        ++row;
    }
    if (row >= ROWS) {
        far_move(segment, 0, 160, 160 * (ROWS - 1));
        far_fill16(segment, 160 * (ROWS - 1), static_cast<uint16_t>(current_attr << 8 | ' '),
                   COLUMNS);
        row = ROWS - 1;
    }
    return static_cast<uint16_t>(row << 8 | column);
}

void con_put_char(uint8_t ch) {
    bios_set_cursor_position(put_at(video_segment(), cursor_position(), ch));
}

static bool is_control(uint8_t ch) {
    return ch <= '\r' && (ch == '\r' || ch == '\n' || ch == '\b' || ch == '\a');
}

// A run of characters moves the cursor once, at its end: a call of the
// cursor service per character cost the installer's progress figures more
// than the rest of their printing. Characters that only fill the next cells
// of their row (no control character, not the last column, which wraps)
// go straight to their cells, as put_at would put them.
static void put_run(uint16_t position, const uint8_t* chars, uint16_t count) {
    uint16_t segment = video_segment();
    uint8_t row = static_cast<uint8_t>(position >> 8);
    uint8_t column = static_cast<uint8_t>(position);
    uint16_t i = 0;
    if (row < ROWS && column < COLUMNS - 1) {
        uint16_t cells[COLUMNS];
        uint16_t room = static_cast<uint16_t>(COLUMNS - 1 - column);
        uint16_t attribute = static_cast<uint16_t>(current_attr << 8);
        for (; i < count && i < room && !is_control(chars[i]); ++i) {
            cells[i] = static_cast<uint16_t>(attribute | chars[i]);
        }
        far_copy_to(segment, cell_offset(row, column), cells, static_cast<uint16_t>(2 * i));
        position = static_cast<uint16_t>(row << 8 | (column + i));
    }
    for (; i < count; ++i) {
        position = put_at(segment, position, chars[i]);
    }
    bios_set_cursor_position(position);
}

void con_put_chars(const uint8_t* chars, uint16_t count) {
    put_run(cursor_position(), chars, count);
}

void con_put_chars_at(uint8_t column, uint8_t row, const uint8_t* chars, uint16_t count) {
    put_run(in_window(column, row) ? window_position(column, row) : cursor_position(), chars,
            count);
}

void con_clear_eol(void) {
    uint16_t position = cursor_position();
    uint8_t column = static_cast<uint8_t>(position);
    far_fill16(video_segment(), cell_offset(static_cast<uint8_t>(position >> 8), column),
               static_cast<uint16_t>(current_attr << 8 | ' '),
               static_cast<uint16_t>(COLUMNS - column));
}
