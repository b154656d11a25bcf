// Terminal keys as the BIOS reports them; see terminal_keys.h.
#include "terminal_keys.h"

#include <curses.h>

#include "host_screen.h"
#include "key_script.h"

namespace {

// Looks the code up in a short table, then works out F1 to F10 by arithmetic; F11 and above give
// false and leave key alone.
bool function_key(int code, uint16_t& key) {
    struct Mapping {
        int code;
        uint16_t key;
    };
    static const Mapping MAPPINGS[] = {
        {KEY_ENTER, 0x1C0D}, {KEY_BACKSPACE, 0x0E08}, {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},
        {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},      {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},
        {KEY_IC, 0x5200},    {KEY_DC, 0x5300},        {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},
        {KEY_BTAB, 0x0F00},
    };
    for (const Mapping& mapping : MAPPINGS) {
        if (mapping.code == code) {
            key = mapping.key;
            return true;
        }
    }
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
        // The scan codes run in order from F1: KEY_F(1) gives 0x3B00 and KEY_F(10) gives 0x4400.
        key = static_cast<uint16_t>((0x3B + code - KEY_F(1)) << 8);
        return true;
    }
    return false;
}

bool character_key(uint32_t ch, uint16_t& key) {
    // These cases must come before the Ctrl range below, since 8, 9, 10 and 13 also lie in 1 to 26
    // and would turn into Ctrl-H, I, J and M.
    switch (ch) {
    case '\r':
    case '\n':
        key = 0x1C0D;
        return true;
    case 27:
        key = 0x011B;
        return true;
    case 8:
    case 127:
        key = 0x0E08;
        return true;
    case '\t':
        key = 0x0F09;
        return true;
    default:
        break;
    }
    if (ch >= 1 && ch <= 26) { // Ctrl and a letter: the letter's key
        uint16_t letter = 0;
        keyscript::key_for_char(static_cast<uint8_t>('a' + ch - 1), letter);
        // Ctrl-Y arrives as 25, so 'y' is looked up; its scan code 0x15 stays and the low byte
        // becomes 0x19.
        key = static_cast<uint16_t>((letter & 0xFF00) | ch);
        return true;
    }
    if (ch < 0x80) {
        return keyscript::key_for_char(static_cast<uint8_t>(ch), key);
    }
    // Other characters as DOS gets them typed on the numeric pad: the code
    // page 437 byte with no scan code.
    for (int byte = 0x80; byte < 0x100; ++byte) {
        if (host::cp437_to_unicode(static_cast<uint8_t>(byte)) == ch) {
            key = static_cast<uint16_t>(byte);
            return true;
        }
    }
    return false;
}

} // namespace

bool bios_key_of_terminal_key(bool function, uint32_t code, uint16_t& key) {
    // The flag has to pick the table, because curses key codes and Unicode characters overlap in
    // number.
    return function ? function_key(static_cast<int>(code), key) : character_key(code, key);
}
