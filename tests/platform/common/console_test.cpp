// Console output into video memory at the BIOS cursor.
#include <gtest/gtest.h>

#include <vector>

#include "host_machine.h"
#include "platform.h"

namespace {

// The characters of a row from a column on, as text.
std::string cells(uint8_t column, uint8_t row, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // Columns and rows count from 1, and a cell is two bytes, character first: (32, 9) is at
        // byte (8 * 80 + 31) * 2 = 1342. A count past column 80 runs on into the next row.
        text += static_cast<char>(host::text_page()[((row - 1) * 80 + column - 1 + i) * 2]);
    }
    return text;
}

uint8_t attr_at(uint8_t column, uint8_t row) {
    return host::text_page()[((row - 1) * 80 + column - 1) * 2 + 1];
}

// The BIOS form of the cursor: zero-based row in the high byte, zero-based column in the low one,
// so (42, 9) is 0x0829.
uint16_t position_of(uint8_t column, uint8_t row) {
    return static_cast<uint16_t>((row - 1) << 8 | (column - 1));
}

struct ConsoleTest : ::testing::Test {
    void SetUp() override { host::reset_machine(); }
};

TEST_F(ConsoleTest, FormatsLandAtTheCursorInTheCurrentAttribute) {
    struct Case {
        const char* format;
        uint32_t first;
        const char* shown;
    };
    const Case cases[] = {
        {"%10lu", 15101013, "  15101013"},
        {"%10lu", 0, "         0"},
        {"%10lu", 4294967295u, "4294967295"},
        {"%3lu%", 7, "  7%"},
        {"%3lu%", 100, "100%"},
        {"%c", 'Q', "Q"},
    };
    for (const Case& c : cases) {
        // Setting the mode clears the page to attribute 0x07. Without it a shorter text would find
        // the 0x1F cells of a longer one behind it, and the check just past its end would fail.
        bios_set_video_mode(3);
        con_set_attr(0x1F);
        con_goto(32, 9);
        con_printf(c.format, c.first);
        size_t length = strlen(c.shown);
        EXPECT_EQ(cells(32, 9, length), c.shown) << c.format;
        EXPECT_EQ(attr_at(32, 9), 0x1F);
        EXPECT_EQ(attr_at(static_cast<uint8_t>(32 + length - 1), 9), 0x1F);
        EXPECT_EQ(attr_at(static_cast<uint8_t>(32 + length), 9), 0x07);
        EXPECT_EQ(host::cursor_position(), position_of(static_cast<uint8_t>(32 + length), 9));
    }
}

TEST_F(ConsoleTest, OutputWrapsAtColumnEighty) {
    // Two characters fit in columns 79 and 80; the third goes to column 1 of row 4.
    con_goto(79, 3);
    con_printf("abc");
    EXPECT_EQ(cells(79, 3, 2), "ab");
    EXPECT_EQ(cells(1, 4, 1), "c");
    EXPECT_EQ(host::cursor_position(), position_of(2, 4));
}

TEST_F(ConsoleTest, WritingTheLastCellScrollsTheScreenUp) {
    far_poke16(0xB800, 160, 0x1E41); // 'A' at (1, 2)
    con_set_attr(0x4E);
    con_goto(80, 25);
    // The character is written first and then moves up to row 24 with the rest. The new bottom row
    // is blank in the current attribute, and the cursor goes to its start.
    con_put_char('x');
    EXPECT_EQ(cells(1, 1, 1), "A");
    EXPECT_EQ(cells(80, 24, 1), "x");
    EXPECT_EQ(cells(1, 25, 80), std::string(80, ' '));
    EXPECT_EQ(attr_at(1, 25), 0x4E);
    EXPECT_EQ(host::cursor_position(), position_of(1, 25));
}

// con_printf_at leaves the page and the cursor as con_goto and con_printf
// one after the other: inside the window, at the last column (a wrap), at
// the last cell (a scroll), outside the window (the cursor stays), with
// nothing to print (only the move) and with more than one run of text.
TEST_F(ConsoleTest, PrintAtAPlaceIsAMoveAndAPrint) {
    struct Case {
        uint8_t column, row;
        const char* format;
        uint32_t first;
    };
    const Case cases[] = {
        {32, 9, "%10lu   %3lu%", 15101013},
        {79, 3, "abc", 0},
        {80, 25, "x", 0},
        {81, 1, "%3lu%", 7},
        {1, 26, "y", 0},
        {5, 5, "", 0},
        {40, 12, "0123456789012345678901234567890123456789%c", 'Z'},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pages[2];
        uint16_t cursors[2];
        for (int way = 0; way < 2; ++way) {
            // Both ways must start from the same page, attribute and cursor, or the comparison
            // would mean nothing.
            host::reset_machine();
            far_poke16(0xB800, 160, 0x1E41); // 'A' at (1, 2), moved by a scroll
            con_set_attr(0x1F);
            // The places outside the window leave the cursor here, so their text must appear at
            // (10, 20) either way.
            con_goto(10, 20);
            if (way == 0) {
                con_goto(c.column, c.row);
                // The 42 feeds the second number of the first format; the other formats do not use
                // it.
                con_printf(c.format, c.first, 42);
            } else {
                con_printf_at(c.column, c.row, c.format, c.first, 42);
            }
            // 80 * 25 cells of two bytes, so stray writes anywhere on the page and wrong
            // attributes show up too.
            pages[way].assign(host::text_page(), host::text_page() + 4000);
            cursors[way] = host::cursor_position();
        }
        EXPECT_EQ(pages[0], pages[1]) << c.format;
        EXPECT_EQ(cursors[0], cursors[1]) << c.format;
    }
    // The two ways could agree and both be wrong, so the text itself is checked once: 10 + 3 + 3 +
    // 1 = 17 characters from column 32 leave the cursor at 49.
    con_printf_at(32, 9, "%10lu   %3lu%", 15101013, 42);
    EXPECT_EQ(cells(32, 9, 17), "  15101013    42%");
    EXPECT_EQ(host::cursor_position(), position_of(49, 9));
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursor) {
    con_goto(10, 5);
    // The return goes to column 1 for the c, the line feed keeps column 2 for the d, and the
    // backspace steps back onto it, so the e replaces the d.
    con_printf("ab\rc\nd\be");
    EXPECT_EQ(cells(1, 5, 1), "c");
    EXPECT_EQ(cells(10, 5, 2), "ab");
    EXPECT_EQ(cells(2, 6, 1), "e");
    EXPECT_EQ(host::cursor_position(), position_of(3, 6));
}

TEST_F(ConsoleTest, ClearToEndOfLineKeepsTheCursor) {
    // Fills the whole of row 2; clearing from column 70 must then blank 11 cells, 70 to 80, and
    // leave column 69 alone.
    far_fill16(0xB800, 160, 0x1E41, 80);
    con_set_attr(0x0F);
    con_goto(70, 2);
    con_clear_eol();
    EXPECT_EQ(cells(69, 2, 1), "A");
    EXPECT_EQ(cells(70, 2, 11), std::string(11, ' '));
    EXPECT_EQ(attr_at(80, 2), 0x0F);
    EXPECT_EQ(cells(1, 3, 1), " ");
    EXPECT_EQ(host::cursor_position(), position_of(70, 2));
}

TEST_F(ConsoleTest, GotoOutsideTheWindowIsIgnored) {
    con_goto(5, 5);
    // One move past each limit: column 81, row 26 and column 0.
    con_goto(81, 1);
    con_goto(1, 26);
    con_goto(0, 3);
    EXPECT_EQ(host::cursor_position(), position_of(5, 5));
}

TEST_F(ConsoleTest, MonochromeOutputGoesToTheMonochromePage) {
    host::set_monochrome(true);
    con_goto(1, 1);
    con_put_char('M');
    EXPECT_EQ(far_peek8(0xB000, 0), 'M');
    EXPECT_EQ(far_peek8(0xB800, 0), ' ');
}

TEST_F(ConsoleTest, StartAttributeIsTheCellUnderTheCursorAtProgramStart) {
    EXPECT_EQ(con_start_attr(), 0x07);
    con_goto(3, 3);
    // The attribute byte of cell (3, 3), where the cursor now stands. Cell and cursor must be set
    // before the program starts, since the attribute is taken at that moment.
    far_poke8(0xB800, (2 * 80 + 2) * 2 + 1, 0x1E);
    host::run_program([] { dos_exit(con_start_attr() == 0x1E && host::console_attr() == 0x1E); });
    EXPECT_EQ(con_start_attr(), 0x1E);
}

} // namespace
