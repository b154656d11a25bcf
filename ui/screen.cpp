// Screen and keyboard primitives. Every cell goes through video_base, so an
// adapter that stays in monochrome mode shows the whole interface, not just
// the parts drawn by some of the routines.
#include "ui/screen.h"

#include "platform.h"

enum : uint8_t {
    SCREEN_COLUMNS = 80,
    LIST_FIRST_ROW = 8,
    LIST_LAST_ROW = 16,
    LIST_COPY_COLUMN = 17,
    LIST_COPY_CELLS = 46,
    LIST_CLEAR_CELLS = 49,
};

enum : uint16_t {
    ROW_BYTES = 160,
    // The low five bits still hold an ordinary start line, 1, and the low byte the end line, 0x22.
    CURSOR_OFF = 0x2122, // bit 5 of the start line switches the cursor off
    // A space in the low byte under attribute 0x1E, the same colours as ATTR_FRAME, so cleared
    // list cells blend into a yellow on blue panel.
    LIST_BLANK_CELL = 0x1E20,
};

// Holds a default until init_video picks the segment, so init_video has to run before anything is
// drawn.
uint16_t video_base = COLOR_SEGMENT;

static uint16_t saved_cursor_shape;
static uint16_t saved_cursor_position;

// Corners top-left, top-right, bottom-left, bottom-right, then the top,
// bottom, left and right edges. Styles outside 1..4 draw the blank frame.
static const uint8_t frames[5][8] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA},
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xB7, 0xD4, 0xBC, 0xC4, 0xCD, 0xB3, 0xBA},
};

// Columns and rows count from 1, and a cell takes two bytes: column 17, row 8 gives 7 * 160 + 16 *
// 2 = 1152. A zero column or row would point before the intended place.
static uint16_t cell_offset(uint8_t column, uint8_t row) {
    return static_cast<uint16_t>((row - 1) * ROW_BYTES + (column - 1) * 2);
}

static uint16_t make_cell(uint8_t character, uint8_t attribute) {
    return static_cast<uint16_t>(attribute << 8 | character);
}

// The mode is read back instead of assumed, because an adapter may not accept the requested one.
void init_video(void) {
    bios_set_video_mode(TEXT_MODE_COLOR);
    video_base = text_page_segment(bios_get_video_mode());
}

// Call this before hide_cursor; afterwards the BIOS would report the hidden shape and
// restore_cursor would bring that back.
void save_cursor(void) {
    bios_get_cursor(&saved_cursor_shape, &saved_cursor_position);
}

void hide_cursor(void) {
    bios_set_cursor_shape(CURSOR_OFF);
}

void restore_cursor(void) {
    bios_set_cursor_shape(saved_cursor_shape);
}

// Cells are filled linearly, so a count that passes column 80 runs on into the next row.
void fill_cells(uint8_t column, uint8_t row, uint16_t count, uint16_t cell) {
    if (count != 0) {
        far_fill16(video_base, cell_offset(column, row), cell, count);
    }
}

// Writes exactly count cells without looking for a terminator, and a newline would be drawn as a
// character.
void put_text(uint8_t column, uint8_t row, const char* text, uint16_t count, uint8_t attribute) {
    uint16_t offset = cell_offset(column, row);
    for (uint16_t i = 0; i < count; ++i) {
        far_poke16(video_base, offset, make_cell(static_cast<uint8_t>(text[i]), attribute));
        offset = static_cast<uint16_t>(offset + 2);
    }
}

static void put_centered_run(uint8_t row, const char* text, uint16_t length, uint8_t attribute) {
    // Length 10 starts at column 36; with an odd length such as 11 it starts at 35 and the spare
    // cell falls on the right. The length must not exceed 80.
    uint8_t column = static_cast<uint8_t>((SCREEN_COLUMNS - length) / 2 + 1);
    put_text(column, row, text, length, attribute);
}

void put_centered(uint8_t row, const char* text, uint8_t attribute) {
    put_centered_run(row, text, static_cast<uint16_t>(strlen(text)), attribute);
}

// Centres each line by itself, without wrapping. An empty line only advances the row: "A\n\nB"
// from row 5 puts A on row 5 and B on row 7.
void put_lines(uint8_t first_row, const char* text, uint8_t attribute) {
    uint8_t row = first_row;
    while (*text != '\0') {
        uint16_t length = 0;
        while (text[length] != '\0' && text[length] != '\n') {
            ++length;
        }
        put_centered_run(row, text, length, attribute);
        text += length;
        if (*text == '\n') {
            ++text;
            ++row;
        }
    }
}

static void box_row(uint8_t left, uint8_t row, uint8_t inner, uint8_t first, uint8_t middle,
                    uint8_t last, uint8_t attribute) {
    fill_cells(left, row, 1, make_cell(first, attribute));
    fill_cells(static_cast<uint8_t>(left + 1), row, inner, make_cell(middle, attribute));
    fill_cells(static_cast<uint8_t>(left + 1 + inner), row, 1, make_cell(last, attribute));
}

// Both corners belong to the box, and right must be greater than left or inner wraps round: 10 and
// 20 give 9 inner cells. The inside is overwritten with spaces, so draw the contents afterwards.
void draw_box(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t style,
              uint8_t attribute) {
    // The bound is the last row of the table, so a style added there must raise it too.
    const uint8_t* frame = frames[style <= FRAME_MIXED ? style : 0];
    uint8_t inner = static_cast<uint8_t>(right - left - 1);
    box_row(left, top, inner, frame[0], frame[4], frame[1], attribute);
    for (uint8_t row = static_cast<uint8_t>(top + 1); row < bottom; ++row) {
        box_row(left, row, inner, frame[6], ' ', frame[7], attribute);
    }
    box_row(left, bottom, inner, frame[2], frame[5], frame[3], attribute);
}

void scroll_file_list(void) {
    // Going from the top down, each row is copied up before it is itself overwritten; the reverse
    // order would spread the last row over the whole list.
    for (uint8_t row = LIST_FIRST_ROW; row < LIST_LAST_ROW; ++row) {
        far_move(video_base, cell_offset(LIST_COPY_COLUMN, row),
                 cell_offset(LIST_COPY_COLUMN, static_cast<uint8_t>(row + 1)), LIST_COPY_CELLS * 2);
    }
    fill_cells(LIST_COPY_COLUMN, LIST_LAST_ROW, LIST_CLEAR_CELLS, LIST_BLANK_CELL);
}

void flush_keyboard(void) {
    // The BIOS treats its key buffer as empty when head equals tail, so moving the head discards
    // waiting keys.
    far_poke16(BDA_SEGMENT, BDA_KEYBOARD_HEAD, far_peek16(BDA_SEGMENT, BDA_KEYBOARD_TAIL));
}

// Drops keys typed ahead, so an old keystroke cannot answer a new prompt.
uint16_t read_key(void) {
    flush_keyboard();
    return bios_read_key();
}

// Unlike read_key, this does not flush first; a caller that needs a fresh key calls flush_keyboard
// before it.
uint8_t read_char(void) {
    return dos_read_char();
}
