// The interactive view's keys: what the terminal reports, as BIOS codes.
#include <curses.h>
#include <gtest/gtest.h>

#include "terminal_keys.h"

namespace {

// Each expected code pairs a scan code in the high byte with a character in the low byte, so 'a'
// and 'A' share 0x1E and differ only in 0x61 and 0x41. Keys without a character, such as the
// arrows, have a low byte of 0.
TEST(TerminalKeys, TerminalKeysBecomeBiosCodes) {
    struct Case {
        bool function_key;
        uint32_t code;
        uint16_t key;
    };
    const Case cases[] = {
        {false, '\r', 0x1C0D},
        {false, '\n', 0x1C0D},
        {true, KEY_ENTER, 0x1C0D},
        {false, 27, 0x011B},
        {false, 127, 0x0E08},
        {false, 8, 0x0E08},
        {true, KEY_BACKSPACE, 0x0E08},
        {false, '\t', 0x0F09},
        {false, 25, 0x1519}, // Ctrl-Y
        {false, 3, 0x2E03},
        {true, KEY_LEFT, 0x4B00},
        {true, KEY_RIGHT, 0x4D00},
        {true, KEY_UP, 0x4800},
        {true, KEY_DOWN, 0x5000},
        {true, KEY_HOME, 0x4700},
        {true, KEY_END, 0x4F00},
        {true, KEY_IC, 0x5200},
        {true, KEY_DC, 0x5300},
        {true, KEY_F(1), 0x3B00},
        {true, KEY_F(10), 0x4400},
        {false, 'a', 0x1E61},
        {false, 'A', 0x1E41},
        {false, '\\', 0x2B5C},
        {false, ':', 0x273A},
        {false, ' ', 0x3920},
        {false, 0xE4, 0x0084}, // ä: code page 437's 0x84
    };
    // The key starts at 0 for each case, so a code left from the previous case cannot pass for
    // this one's.
    for (const Case& c : cases) {
        uint16_t key = 0;
        EXPECT_TRUE(bios_key_of_terminal_key(c.function_key, c.code, key)) << c.code;
        EXPECT_EQ(key, c.key) << c.code;
    }
}

// Only the refusal is checked here, not what the key variable holds after it.
TEST(TerminalKeys, KeysWithoutACodeAreNotPassedOn) {
    uint16_t key = 0;
    EXPECT_FALSE(bios_key_of_terminal_key(true, KEY_F(11), key));
    EXPECT_FALSE(bios_key_of_terminal_key(false, 0x4E2D, key)); // a CJK character
}

} // namespace
