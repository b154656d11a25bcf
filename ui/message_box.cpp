// Message boxes near the bottom of the screen, and the exit screen every
// way out of the installer passes through.
//
// A line longer than the row allows (a fatal text can carry a deep program
// path) is cut to MAX_LINE columns, and a text of more than MAX_LINES lines
// shows its first MAX_LINES: the box then still fits rows 19 to 24 and the
// repaint after the key covers all of it.
#include "ui/message_box.h"

#include "catalogue/messages.h"
#include "platform.h"
#include "ui/screen.h"

enum : uint8_t {
    BOX_TOP_ROW = 19,
    BOX_AREA_ROWS = 6, // rows 19 to 24
    MAX_LINE = 78,
    MAX_LINES = 4,
    SCREEN_COLUMNS = 80,
    COPYRIGHT_ROW = 25,
    PROMPT_ROW = 23,
    CLEARED_ROW = 24,
};

struct TextLine {
    const char* start;
    uint8_t length; // already cut to MAX_LINE
};

static uint8_t cut_length(uint16_t length) {
    return static_cast<uint8_t>(length > MAX_LINE ? uint16_t{MAX_LINE} : length);
}

// The box spans columns margin + 1 to 80 - margin.
static uint8_t box_margin(uint8_t width) {
    uint8_t spare = static_cast<uint8_t>((MAX_LINE - width) / 2);
    return static_cast<uint8_t>(spare > 0 ? spare - 1 : 0);
}

static void put_line_centered(uint8_t row, const TextLine& line, uint8_t attribute) {
    if (line.length != 0) {
        put_text(static_cast<uint8_t>((SCREEN_COLUMNS - line.length) / 2 + 1), row, line.start,
                 line.length, attribute);
    }
}

// Lines end at a newline; one directly before the terminator starts no
// further line, and an empty text has none.
static uint8_t split_lines(const char* text, TextLine* lines) {
    uint8_t count = 0;
    while (*text != '\0' && count < MAX_LINES) {
        uint16_t length = 0;
        while (text[length] != '\0' && text[length] != '\n') {
            ++length;
        }
        lines[count].start = text;
        lines[count].length = cut_length(length);
        ++count;
        text += length;
        if (*text == '\n') {
            ++text;
        }
    }
    return count;
}

static bool is_retry_key(uint8_t character) {
    const char* keys = text_of(MSG_RETRY_ABORT_KEYS);
    for (; character != 0 && *keys != '\0'; ++keys) {
        if (static_cast<uint8_t>(*keys) == character) {
            return true;
        }
    }
    return false;
}

static uint8_t upper_case(uint8_t character) {
    return static_cast<uint8_t>(character >= 'a' && character <= 'z' ? character - 0x20
                                                                     : character);
}

// Draws the box, waits for its key (for BOX_RETRY one of the answers) and
// repaints the box's rows.
static uint8_t box_and_key(const char* text, const char* title, const char* footer, int16_t kind) {
    TextLine lines[MAX_LINES];
    uint8_t count = split_lines(text, lines);
    uint8_t width = cut_length(static_cast<uint16_t>(strlen(footer)));
    for (uint8_t i = 0; i < count; ++i) {
        if (lines[i].length > width) {
            width = lines[i].length;
        }
    }
    uint8_t margin = box_margin(width);
    uint8_t bottom = static_cast<uint8_t>(BOX_TOP_ROW + 1 + count);

    draw_box(static_cast<uint8_t>(margin + 1), BOX_TOP_ROW,
             static_cast<uint8_t>(SCREEN_COLUMNS - margin), bottom, FRAME_DOUBLE, ATTR_BOX);
    put_centered(BOX_TOP_ROW, title, ATTR_BOX_TITLE);
    for (uint8_t i = 0; i < count; ++i) {
        put_line_centered(static_cast<uint8_t>(BOX_TOP_ROW + 1 + i), lines[i], ATTR_BOX);
    }
    put_centered(bottom, footer, ATTR_BOX);

    // Keys typed before the box was drawn cannot answer it.
    flush_keyboard();
    uint8_t key = read_char();
    if (kind < 0) {
        while (!is_retry_key(upper_case(key))) {
            key = read_char();
        }
        key = upper_case(key);
    }

    fill_cells(1, BOX_TOP_ROW, BOX_AREA_ROWS * SCREEN_COLUMNS, BACKGROUND_CELL);
    return key;
}

uint8_t message_box(const char* text, int16_t kind) {
    const char* footer =
        text_of(kind > 0 ? MSG_KEY_TO_DOS : (kind < 0 ? MSG_RETRY_ABORT : MSG_KEY_CONTINUE));
    const char* title = text_of(kind > 0 ? MSG_FATAL_TITLE : MSG_ERROR_TITLE);
    uint8_t key = box_and_key(text, title, footer, kind);
    if (kind > 0) {
        exit_screen(text_of(MSG_SEE_README), ATTR_BOX, 1);
    }
    return key;
}

uint8_t request_box(const char* text, const char* title, const char* footer) {
    return box_and_key(text, title, footer, BOX_ERROR);
}

void exit_screen(const char* text, uint8_t attribute, uint8_t exit_code) {
    TextLine line = {text, cut_length(static_cast<uint16_t>(strlen(text)))};
    uint8_t margin = box_margin(line.length);
    draw_box(static_cast<uint8_t>(margin + 1), BOX_TOP_ROW,
             static_cast<uint8_t>(SCREEN_COLUMNS - margin), BOX_TOP_ROW + 2, FRAME_SINGLE,
             attribute);
    put_line_centered(BOX_TOP_ROW + 1, line, attribute);

    release_at_exit();
    restore_cursor();

    put_text(1, COPYRIGHT_ROW, text_of(MSG_COPYRIGHT_LINE), SCREEN_COLUMNS, ATTR_EXIT);
    con_set_attr(ATTR_EXIT);
    // DOS starts a new line before its prompt, which so lands on the
    // cleared row 24 below the closing box.
    con_goto(1, CLEARED_ROW);
    con_clear_eol();
    con_goto(1, PROMPT_ROW);
    dos_exit(exit_code);
}
