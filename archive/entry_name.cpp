// Whether an entry's name stays inside the install directory and is a name
// DOS accepts: parts of at most 8 characters, an optional extension of 1-3,
// separated by single backslashes; no drive, no leading backslash, no "."
// or ".." part, none of the characters DOS refuses in a name, and no part
// that names a DOS device: DOS would send the file's bytes to the device
// (the screen, a printer, nowhere) whatever the extension or directory.
#include "archive/extract.h"
#include "mem.h"

static const char device_names[] = "CON\0PRN\0AUX\0NUL\0COM1\0COM2\0COM3\0COM4\0"
                                   "LPT1\0LPT2\0LPT3\0CLOCK$\0";

static bool names_a_device(const uint8_t* base, uint16_t length) {
    for (const char* device = device_names; *device != '\0'; device += strlen(device) + 1) {
        uint16_t at = 0;
        while (at < length && device[at] != '\0' &&
               (base[at] & 0xDF) == static_cast<uint8_t>(device[at] & 0xDF)) {
            ++at;
        }
        if (at == length && device[at] == '\0') {
            return true;
        }
    }
    return false;
}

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
        if (names_a_device(at - base, base)) {
            return false;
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
