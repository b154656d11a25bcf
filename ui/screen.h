// Screen and keyboard primitives: cells written straight into the text page,
// keys read through the BIOS and DOS.
#pragma once

#include <stdint.h>

enum FrameStyle : uint8_t { FRAME_SINGLE = 1, FRAME_DOUBLE = 2, FRAME_BLANK = 3, FRAME_MIXED = 4 };

enum : uint16_t {
    BACKGROUND_CELL = 0x01B0, // light shade, blue on black
};

enum : uint8_t {
    ATTR_FRAME = 0x1E,       // yellow on blue
    ATTR_BLINK_FRAME = 0x9E, // blinking yellow on blue
    ATTR_ROW_ERROR = 0x1C,   // light red on blue
    ATTR_BOX = 0x4E,         // yellow on red
    ATTR_BOX_TITLE = 0xCE,   // blinking yellow on red
    ATTR_CONSOLE = 0x1F,     // white on blue
    ATTR_EXIT = 0x0F,        // white on black
};

extern uint16_t video_base; // segment of the text page

void init_video(void);
void save_cursor(void);
void hide_cursor(void);
void restore_cursor(void);
void fill_cells(uint8_t column, uint8_t row, uint16_t count, uint16_t cell);
void put_text(uint8_t column, uint8_t row, const char* text, uint16_t count, uint8_t attribute);
void put_centered(uint8_t row, const char* text, uint8_t attribute);
void put_lines(uint8_t first_row, const char* text, uint8_t attribute);
void draw_box(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom, uint8_t style,
              uint8_t attribute);
void scroll_file_list(void);
void flush_keyboard(void);
uint16_t read_key(void);
uint8_t read_char(void);
