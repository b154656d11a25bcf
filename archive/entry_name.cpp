// Whether an entry's name stays inside the install directory and is a name
// DOS accepts: parts of at most 8 characters, an optional extension of 1-3,
// separated by single backslashes; no drive, no leading backslash, no "."
// or ".." part, none of the characters DOS refuses in a name.
#include "archive/extract.h"

static bool is_name_char(uint8_t ch) {
    if (ch < 0x20) {
        return false;
    }
    switch (ch) {
    case ' ':
    case '"':
    case '*':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case ']':
    case '|':
        return false;
    default:
        return true;
    }
}

bool entry_name_is_safe(const char* name) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(name);
    for (;;) {
        uint16_t base = 0;
        while (is_name_char(*at) && *at != '.' && *at != '\\') {
            ++base;
            ++at;
        }
        if (base == 0 || base > 8) {
            return false; // also an empty part, "." and ".."
        }
        if (*at == '.') {
            ++at;
            uint16_t extension = 0;
            while (is_name_char(*at) && *at != '.' && *at != '\\') {
                ++extension;
                ++at;
            }
            if (extension == 0 || extension > 3) {
                return false;
            }
        }
        if (*at == 0) {
            return true;
        }
        if (*at != '\\') {
            return false;
        }
        ++at;
    }
}
