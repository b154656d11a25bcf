// The masked single-line editor.
#pragma once

#include <stdint.h>

// Each choice of the field a type of its own, so that the record below
// cannot take one for another.
enum EditEnd : uint16_t {
    EDIT_ON_EXIT_KEYS = 0, // only the keys of exit_flags end the edit
    EDIT_AUTO_EXIT = 14,   // so does filling the last placeholder
};
enum EditRequirement : uint16_t {
    EDIT_REQUIRED = 16, // an edit that typed nothing beeps and starts over
    EDIT_OPTIONAL = 17,
};
enum EditStart : uint16_t {
    EDIT_START_FILLED = 18, // the buffer's text, cursor behind it
    EDIT_START_EMPTY = 19,
};
// echo: EDIT_SHOW_TEXT, or the character shown for every one typed ('*').
enum : uint16_t { EDIT_SHOW_TEXT = 12 };

enum : uint16_t {
    EXIT_ON_ESC = 1,
    EXIT_ON_UP = 2,
    EXIT_ON_DOWN = 4,
    EXIT_ON_ENTER = 8,
    EXIT_ON_TAB = 16,
};

enum : uint16_t {
    KEY_ESC = 0x011B,
    KEY_BACKSPACE = 0x0E08,
    KEY_TAB = 0x0F09,
    KEY_CTRL_Y = 0x1519,
    KEY_ENTER = 0x1C0D,
    KEY_HOME = 0x4700,
    KEY_UP = 0x4800,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_END = 0x4F00,
    KEY_DOWN = 0x5000,
    KEY_INS = 0x5200,
    KEY_DEL = 0x5300,
};

// A field to edit: the mask of placeholders and literals at column and row
// (1-based), width cells wide, blank in the cells not typed yet.
struct EditField {
    const char* mask;
    uint8_t column;
    uint8_t row;
    uint8_t width;
    char blank;
    EditEnd end;
    uint16_t echo;
    EditRequirement required;
    EditStart start;
    uint16_t exit_flags; // EXIT_ON_* keys that end the edit
};

// Returns the key that ended the edit, or EDIT_AUTO_EXIT; buffer (the text
// to start from, with EDIT_START_FILLED) receives the edited text without
// trailing spaces on every ending.
uint16_t edit_field(const EditField& field, char* buffer);

// The character as a placeholder stores it (case converted), or 0 when the
// mask character does not take it; literals and the mask's end take nothing.
// 'S' and 's' take 0x20-0x7F only: the accented letters 0x80-0x9A that 'x',
// 'a', 'W' and 'w' take are refused in the install path's field.
uint8_t accept_char(uint8_t ch, uint8_t mask_ch);
