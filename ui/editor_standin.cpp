// A plain stand-in for the masked line editor until the real one lands:
// characters are typed at the end of the text and the mask's literals are
// filled in behind them, Backspace takes the last typed character back
// (with the literals before it), Ctrl-Y clears the field, Enter and Esc end
// the edit (as allowed by exit_flags) and filling the whole mask ends it
// with EDIT_AUTO_EXIT. Letters are stored upper case, as the install path's
// mask asks. Weak, so the real editor replaces it.
#include "platform.h"
#include "ui/editor.h"
#include "ui/screen.h"

enum : uint8_t { STANDIN_MAX = 80 };

static bool is_placeholder(char mask_character) {
    for (const char* at = "9XxAaSsWw"; *at != '\0'; ++at) {
        if (*at == mask_character) {
            return true;
        }
    }
    return false;
}

static void standin_draw(uint8_t column, uint8_t row, const char* text, uint16_t length,
                         uint8_t width, char blank) {
    con_goto(column, row);
    for (uint8_t i = 0; i < width; ++i) {
        con_put_char(static_cast<uint8_t>(i < length ? text[i] : blank));
    }
    con_goto(static_cast<uint8_t>(column + (length < width ? length : width - 1)), row);
}

__attribute__((weak)) uint16_t edit_field(const char* mask, uint8_t column, uint8_t row,
                                          uint16_t mode, char blank, char* buffer, uint8_t width,
                                          uint16_t, uint16_t, uint16_t init, uint16_t exit_flags) {
    uint16_t limit = static_cast<uint16_t>(strlen(mask));
    if (limit > STANDIN_MAX) {
        limit = STANDIN_MAX;
    }
    char text[STANDIN_MAX + 1];
    uint16_t length = init == EDIT_START_EMPTY ? 0 : static_cast<uint16_t>(strlen(buffer));
    if (length > limit) {
        length = limit;
    }
    memcpy(text, buffer, length);

    uint16_t result = 0;
    while (result == 0) {
        standin_draw(column, row, text, length, width, blank);
        uint16_t key = read_key();
        uint8_t character = static_cast<uint8_t>(key);
        if (key == KEY_ESC && (exit_flags & EXIT_ON_ESC) != 0) {
            result = key;
        } else if (key == KEY_ENTER && (exit_flags & EXIT_ON_ENTER) != 0) {
            result = key;
        } else if (key == KEY_CTRL_Y) {
            length = 0;
        } else if (key == KEY_BACKSPACE) {
            if (length > 0) {
                --length;
            }
            while (length > 0 && !is_placeholder(mask[length - 1])) {
                --length;
            }
        } else if (character >= 0x20 && character < 0x7F && length < limit) {
            if (character >= 'a' && character <= 'z') {
                character = static_cast<uint8_t>(character - 0x20);
            }
            text[length++] = static_cast<char>(character);
            while (length < limit && !is_placeholder(mask[length])) {
                text[length] = mask[length];
                ++length;
            }
            if (length == limit && mode == EDIT_AUTO_EXIT) {
                result = EDIT_AUTO_EXIT;
            }
        }
    }
    standin_draw(column, row, text, length, width, blank);
    while (length > 0 && text[length - 1] == ' ') {
        --length;
    }
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    return result;
}
