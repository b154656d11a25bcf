// BIOS video services and the adapter's text page.
#include <gtest/gtest.h>

#include "host_machine.h"
#include "platform.h"

namespace {

// Checks the text screen through three views that must agree: the BIOS calls, the adapter's memory
// and the BIOS data area. A blank page is 80 by 25 cells, each a space with attribute 0x07, which
// reads as the word 0x0720. The tests dirty the page or move the cursor first, so that a mode
// change has something to undo.
bool page_blank(uint16_t segment) {
    for (uint16_t cell = 0; cell < 2000; ++cell) {
        if (far_peek16(segment, static_cast<uint16_t>(cell * 2)) != 0x0720) {
            return false;
        }
    }
    return true;
}

TEST(Video, PowerOnIsColourModeThreeWithTheStandardCursor) {
    host::reset_machine();
    EXPECT_EQ(bios_get_video_mode(), 3);
    EXPECT_EQ(host::video_segment(), 0xB800);
    EXPECT_EQ(host::cursor_shape(), 0x0607);
    EXPECT_TRUE(page_blank(0xB800));
}

TEST(Video, SettingTheModeClearsThePageAndHomesTheCursor) {
    host::reset_machine();
    far_poke16(0xB800, 1000, 0x1E41);
    con_goto(40, 12);
    bios_set_video_mode(3);
    EXPECT_TRUE(page_blank(0xB800));
    EXPECT_EQ(host::cursor_position(), 0);
}

TEST(Video, MonochromeAdapterStaysInModeSeven) {
    host::reset_machine();
    host::set_monochrome(true);
    far_poke16(0xB000, 0, 0x0741);
    // Mode 3 is asked for on purpose: the monochrome adapter clears its page at 0xB000 but stays
    // in mode 7.
    bios_set_video_mode(3);
    EXPECT_EQ(bios_get_video_mode(), 7);
    EXPECT_EQ(host::video_segment(), 0xB000);
    EXPECT_TRUE(page_blank(0xB000));
    EXPECT_EQ(host::text_page(), &host_memory[0xB0000]);
}

TEST(Video, CursorLivesInTheBiosDataArea) {
    host::reset_machine();
    bios_set_cursor_shape(0x2122);
    EXPECT_EQ(far_peek16(BDA_SEGMENT, 0x0060), 0x2122);
    con_goto(5, 3);
    uint16_t shape = 0;
    uint16_t position = 0;
    bios_get_cursor(&shape, &position);
    EXPECT_EQ(shape, 0x2122);
    // con_goto counts column and row from 1, the BIOS from 0 with the row in the high byte: column
    // 5, row 3 becomes 0x0204.
    EXPECT_EQ(position, 0x0204);
    EXPECT_EQ(far_peek16(BDA_SEGMENT, 0x0050), 0x0204);
}

TEST(Video, ScreenTextShowsCodePage437AsUnicode) {
    host::reset_machine();
    // Characters alternate with the attribute 0x1E; the closing character 0 shows as a blank,
    // which ends the part compared below.
    const uint8_t row[] = {0xC9, 0x1E, 0xCD, 0x1E, 0xBB, 0x1E, 0x01, 0x1E, 0xB0, 0x1E, 0x00, 0x1E};
    far_copy_to(0xB800, 0, row, sizeof row);
    std::string text = host::screen_text();
    EXPECT_EQ(text.substr(0, text.find(' ')), "╔═╗☺░");
    // Each of the 25 rows ends in a newline, the last one included.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

} // namespace
