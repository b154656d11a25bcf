// Screen and keyboard primitives on the simulated PC.
#include <gtest/gtest.h>

#include "platform.h"
#include "support/screen_probe.h"
#include "ui/screen.h"

namespace {

using probe::cell;
using probe::Cell;
using probe::chars;
using probe::current_page;
using probe::Page;

// init_video has to run before anything is drawn, as it sets video_base to suit the adapter. The
// drawing primitives are called straight from the tests; read_key, read_char and flush_keyboard
// run inside run_program, with keys from a probe::Session.
class Screen : public ::testing::Test {
  protected:
    void SetUp() override {
        host::reset_machine();
        init_video();
    }
};

TEST_F(Screen, PathBoxFrame) {
    draw_box(5, 3, 76, 5, FRAME_DOUBLE, 0x1E);
    Page page = current_page();
    EXPECT_EQ(chars(page, 3, 5, 76), "\xC9" + std::string(70, '\xCD') + "\xBB");
    EXPECT_EQ(chars(page, 4, 5, 76), "\xBA" + std::string(70, ' ') + "\xBA");
    EXPECT_EQ(chars(page, 5, 5, 76), "\xC8" + std::string(70, '\xCD') + "\xBC");
    for (int row = 3; row <= 5; ++row) {
        EXPECT_TRUE(probe::all_attr(page, row, 5, 76, 0x1E)) << "row " << row;
    }
    EXPECT_EQ(cell(page, 4, 4), probe::kCleared) << "nothing left of the box";
    EXPECT_EQ(cell(page, 77, 4), probe::kCleared) << "nothing right of the box";
}

// The mixed frame has single lines at the top and left and double lines at the bottom and right.
// The second box has no rows between its edges, so nothing may reach row 7.
TEST_F(Screen, MixedFrameAndTwoRowBox) {
    draw_box(10, 5, 14, 8, FRAME_MIXED, 0x4E);
    draw_box(20, 5, 22, 6, FRAME_SINGLE, 0x1E);
    Page page = current_page();
    EXPECT_EQ(chars(page, 5, 10, 14), "\xDA\xC4\xC4\xC4\xB7");
    EXPECT_EQ(chars(page, 6, 10, 14), "\xB3   \xBA");
    EXPECT_EQ(chars(page, 7, 10, 14), "\xB3   \xBA");
    EXPECT_EQ(chars(page, 8, 10, 14), "\xD4\xCD\xCD\xCD\xBC");
    EXPECT_TRUE(probe::all_attr(page, 8, 10, 14, 0x4E));
    // bottom = top + 1: the top and bottom rows only
    EXPECT_EQ(chars(page, 5, 20, 22), "\xDA\xC4\xBF");
    EXPECT_EQ(chars(page, 6, 20, 22), "\xC0\xC4\xD9");
    EXPECT_EQ(cell(page, 21, 7), probe::kCleared);
}

// The first column is (80 - length) / 2 + 1, the half rounded down: 3 characters start at 39, with
// 38 blank cells on the left and 39 on the right.
TEST_F(Screen, CenteringPutsTheSpareCellOnTheRight) {
    struct Case {
        std::string text;
        int first;
    };
    const Case cases[] = {{"abc", 39},
                          {std::string(7, 'x'), 37},
                          {std::string(25, 'y'), 28},
                          {std::string(80, 'z'), 1}};
    uint8_t row = 1;
    for (const Case& c : cases) {
        put_centered(row, c.text.c_str(), 0x1E);
        Page page = current_page();
        int last = c.first + static_cast<int>(c.text.size()) - 1;
        EXPECT_EQ(chars(page, row, c.first, last), c.text);
        if (c.first > 1) {
            EXPECT_EQ(cell(page, c.first - 1, row), probe::kCleared) << c.text.size();
        }
        if (last < 80) {
            EXPECT_EQ(cell(page, last + 1, row), probe::kCleared) << c.text.size();
        }
        ++row;
    }
}

// The count of 3 decides, so D is not written although the string goes on. C lands in column 1 of
// row 2, as cells follow one another across the row's end.
TEST_F(Screen, PutTextWritesTheCountNotTheTerminator) {
    put_text(79, 1, "ABCD", 3, 0x0F); // runs on into the next row
    Page page = current_page();
    EXPECT_EQ(chars(page, 1, 79, 80), "AB");
    EXPECT_EQ(cell(page, 1, 2), (Cell{'C', 0x0F}));
    EXPECT_EQ(cell(page, 2, 2), probe::kCleared);
}

// Two cells from column 80 of row 2 are (80,2) and (1,3). The low byte of the value is the
// character and the high byte the attribute: 0x01B0 reads back as 0xB0 with 0x01.
TEST_F(Screen, FillCellsRunsOnAndCountZeroWritesNothing) {
    fill_cells(80, 2, 2, 0x01B0);
    fill_cells(5, 5, 0, 0x01B0);
    Page page = current_page();
    EXPECT_EQ(cell(page, 80, 2), (Cell{0xB0, 0x01}));
    EXPECT_EQ(cell(page, 1, 3), (Cell{0xB0, 0x01}));
    EXPECT_EQ(cell(page, 2, 3), probe::kCleared);
    EXPECT_EQ(cell(page, 5, 5), probe::kCleared);
}

// An empty line shows no text but still uses up its row: with rows counted from 10, "bottom" after
// the empty line lands on row 12.
TEST_F(Screen, PutLinesCentresEveryLineOnItsOwnRow) {
    struct Case {
        const char* text;
        std::vector<std::string> rows; // rows 10.. as written, "" = untouched
    };
    const Case cases[] = {
        {"one\ntwo!", {"one", "two!"}},
        {"single\n", {"single", ""}},
        {"", {""}},
        {"top\n\nbottom", {"top", "", "bottom"}},
    };
    for (const Case& c : cases) {
        host::reset_machine();
        init_video();
        put_lines(10, c.text, 0x4E);
        Page page = current_page();
        for (size_t i = 0; i < c.rows.size(); ++i) {
            int row = 10 + static_cast<int>(i);
            const std::string& line = c.rows[i];
            if (line.empty()) {
                EXPECT_EQ(chars(page, row, 1, 80), std::string(80, ' '))
                    << '"' << c.text << "\" row " << row;
            } else {
                int first = static_cast<int>((80 - line.size()) / 2 + 1);
                EXPECT_EQ(chars(page, row, first, first + static_cast<int>(line.size()) - 1), line);
                EXPECT_TRUE(probe::all_attr(page, row, first,
                                            first + static_cast<int>(line.size()) - 1, 0x4E));
            }
        }
        EXPECT_EQ(chars(page, 10 + static_cast<int>(c.rows.size()), 1, 80), std::string(80, ' '))
            << "no further row for \"" << c.text << '"';
    }
}

TEST_F(Screen, ScrollMovesColumns17To62AndBlanksTheLastRow) {
    // Every cell of the list area distinct: character = column, attribute = row.
    for (uint8_t row = 7; row <= 17; ++row) {
        for (uint8_t column = 15; column <= 66; ++column) {
            fill_cells(column, row, 1, static_cast<uint16_t>(row << 8 | column));
        }
    }
    Page before = current_page();
    scroll_file_list();
    Page after = current_page();
    for (int row = 7; row <= 17; ++row) {
        // Reaches past the moved block on all four sides, so that a scroll copying too much shows
        // up.
        for (int column = 15; column <= 66; ++column) {
            Cell want = cell(before, column, row);
            // Rows 8 to 15 take the row below: (17,8) becomes what (17,9) held. Columns 63 to 65
            // of these rows don't move.
            if (row >= 8 && row <= 15 && column >= 17 && column <= 62) {
                want = cell(before, column, row + 1);
            } else if (row == 16 && column >= 17 && column <= 65) {
                // The blanked row runs to column 65, three further than the moved cells.
                want = Cell{0x20, 0x1E};
            }
            EXPECT_EQ(cell(after, column, row), want) << "(" << column << "," << row << ")";
        }
    }
}

// SetUp has already run init_video for colour, so the machine is reset and made monochrome first,
// and init_video run again to choose the other segment.
TEST_F(Screen, MonochromeAdapterGetsEveryRoutine) {
    host::reset_machine();
    host::set_monochrome(true);
    init_video();
    EXPECT_EQ(video_base, MONO_SEGMENT);
    fill_cells(1, 1, 1, 0x1E41);
    put_text(2, 1, "B", 1, 0x1E);
    put_centered(2, "C", 0x1E);
    draw_box(1, 3, 3, 4, FRAME_SINGLE, 0x1E);
    Page page = current_page();
    EXPECT_EQ(chars(page, 1, 1, 2), "AB");
    EXPECT_EQ(cell(page, 40, 2).character, 'C');
    EXPECT_EQ(cell(page, 1, 3).character, 0xDA);
}

TEST_F(Screen, ColourAdapterSelectsB800) {
    EXPECT_EQ(video_base, COLOR_SEGMENT);
    EXPECT_EQ(host::video_mode(), 3);
}

// The shape comes back from the value save_cursor stored, and restoring doesn't use it up: the
// second hide and restore need no new save.
TEST_F(Screen, CursorHiddenAndRestoredToTheSavedShape) {
    uint16_t start_shape = host::cursor_shape();
    save_cursor();
    hide_cursor();
    EXPECT_EQ(host::cursor_shape(), 0x2122);
    restore_cursor();
    EXPECT_EQ(host::cursor_shape(), start_shape);
    hide_cursor();
    restore_cursor();
    EXPECT_EQ(host::cursor_shape(), start_shape) << "restored any number of times";
}

// Keyboard routines wait inside the program, as the installer does.
std::vector<uint16_t> results;

// Esc is already waiting when read_key is called; only Enter comes back, as the whole word with
// scan code and character, unlike read_char, which gives one byte.
TEST_F(Screen, ReadKeyDiscardsTypedAheadKeys) {
    probe::Session keys;
    keys.install();
    keys.keys = {0x1C0D};
    // A global, since the lambda captures nothing; it outlives the test, so each test that uses it
    // empties it first.
    results.clear();
    host::type_ahead(0x011B);
    host::run_program([] {
        results.push_back(read_key());
        dos_exit(0);
    });
    EXPECT_EQ(results, (std::vector<uint16_t>{0x1C0D}));
}

// Three keys take four calls: 0x4800 gives 0 and then its scan code 0x48, while 0x2E03 and 0x1E61
// give just their low bytes, 0x03 and 'a'.
TEST_F(Screen, ReadCharGivesExtendedKeysInTwoCalls) {
    probe::Session keys;
    keys.install();
    keys.keys = {0x4800, 0x2E03, 0x1E61};
    results.clear();
    host::run_program([] {
        for (int i = 0; i < 4; ++i) {
            results.push_back(read_char());
        }
        dos_exit(0);
    });
    EXPECT_EQ(results, (std::vector<uint16_t>{0, 0x48, 0x03, 'a'})) << "Ctrl-C is no break";
}

// The script holds one key, so the 0x4B after the flush can come only from the pending half of
// 0x4B00. A flush that dropped it would leave the second read_char without a key.
TEST_F(Screen, FlushKeepsThePendingScanCodeOfAnExtendedKey) {
    probe::Session keys;
    keys.install();
    keys.keys = {0x4B00};
    results.clear();
    host::run_program([] {
        results.push_back(read_char());
        flush_keyboard();
        results.push_back(read_char());
        dos_exit(0);
    });
    EXPECT_EQ(results, (std::vector<uint16_t>{0, 0x4B}));
}

} // namespace
