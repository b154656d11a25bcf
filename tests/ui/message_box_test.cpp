// Message boxes and the exit screen on the simulated PC.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/transfer.h"
#include "catalogue/messages.h"
#include "driver/install_state.h"
#include "platform.h"
#include "support/screen_probe.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

// A row of a frame: its left cell, the middle and its right cell, built by
// appending (g++ 12's optimiser warns, wrongly, of overlapping copies in
// "x" + std::string(...)).
std::string frame_row(char left, const std::string& middle, char right) {
    std::string row(1, left);
    row += middle;
    row += right;
    return row;
}

using probe::cell;
using probe::Cell;
using probe::chars;
using probe::Page;

// The box under test runs inside the program, so that a fatal box can end it.
const char* box_text;
int16_t box_kind;
std::vector<uint8_t> answers;

// A box test puts its keys in session.keys, calls show, then reads the page seen at a key wait
// from session.waits and the boxes' return values from answers. The text and kind travel through
// globals because the lambda that show passes to run_program captures nothing.
class Box : public ::testing::Test {
  protected:
    probe::Session session;

    // Also called by hand at the top of each pass in the tests that loop over cases, so that one
    // case's answers and machine state do not reach the next.
    void SetUp() override {
        host::reset_machine();
        reset_installer();
        install_state.archive_handle = NO_HANDLE;
        answers.clear();
        session.install();
    }

    // Returns the program's exit code: 0 when every box returned and dos_exit(0) was reached, 1 in
    // the fatal test, where message_box itself ends the program.
    int show(const char* text, int16_t kind, int boxes = 1) {
        box_text = text;
        box_kind = kind;
        boxes_left = boxes;
        return host::run_program([] {
            init_video();
            save_cursor();
            // 23 * 80 cells from column 1 of row 2 cover rows 2 to 24 and leave rows 1 and 25
            // alone. The tests then recognise untouched or restored cells by character 0xB0 with
            // attribute 0x01.
            fill_cells(1, 2, 23 * 80, BACKGROUND_CELL);
            // The counter is tested before it is lowered: 2 gives two passes and ends at -1, so
            // show has to set it anew for each run.
            while (boxes_left-- > 0) {
                answers.push_back(message_box(box_text, box_kind));
            }
            dos_exit(0);
        });
    }

    static int boxes_left;
};
int Box::boxes_left;

struct Geometry {
    const char* name;
    const char* text;
    int left, right, bottom;
    std::vector<std::pair<int, std::string>> lines; // first column, text; rows 20..
    // 28 in all cases: the 25-character footer leaves 55 of 80 columns, 27 of them before it, so
    // it fills 28 to 52 whatever the frame's width.
    int footer_first;
};

// The expected frame is four columns wider than the widest line or footer, after rounding that
// width up to even. The 35-character line gives 36 + 4 = 40, columns 21 to 60; the 20-character
// text is narrower than the 25-character footer, so 26 + 4 = 30, columns 26 to 55.
TEST_F(Box, ErrorBoxGeometry) {
    const Geometry cases[] = {
        {"28 characters",
         "Can't create this directory!",
         25,
         56,
         21,
         {{27, "Can't create this directory!"}},
         28},
        {"two lines",
         "Not enough free space on this disk!\nOstrin 2 requires 15101013 bytes",
         21,
         60,
         22,
         {{23, "Not enough free space on this disk!"}, {25, "Ostrin 2 requires 15101013 bytes"}},
         28},
        {"20 characters, footer widest",
         "twenty characters!!!",
         26,
         55,
         21,
         {{31, "twenty characters!!!"}},
         28},
    };
    for (const Geometry& g : cases) {
        SetUp();
        session.keys = {0x1C0D};
        ASSERT_EQ(show(g.text, BOX_ERROR), 0) << g.name;
        ASSERT_EQ(session.waits.size(), 1u) << g.name;
        const Page& page = session.waits[0];
        // frame
        EXPECT_EQ(cell(page, g.left, 19), (Cell{0xC9, 0x4E})) << g.name;
        EXPECT_EQ(cell(page, g.right, 19), (Cell{0xBB, 0x4E})) << g.name;
        EXPECT_EQ(cell(page, g.left, g.bottom), (Cell{0xC8, 0x4E})) << g.name;
        EXPECT_EQ(cell(page, g.right, g.bottom), (Cell{0xBC, 0x4E})) << g.name;
        EXPECT_EQ(cell(page, g.left - 1, 20), (Cell{0xB0, 0x01})) << g.name;
        EXPECT_EQ(cell(page, g.right + 1, 20), (Cell{0xB0, 0x01})) << g.name;
        EXPECT_EQ(cell(page, g.left, g.bottom + 1), (Cell{0xB0, 0x01})) << g.name;
        // title, blinking
        EXPECT_EQ(chars(page, 19, 37, 43), " Error ") << g.name;
        // 0xCE is the box's 0x4E with bit 7 set, the blink bit of a text-mode attribute; column 36
        // next to the title must stay unblinking.
        EXPECT_TRUE(probe::all_attr(page, 19, 37, 43, 0xCE)) << g.name;
        EXPECT_EQ(cell(page, 36, 19), (Cell{0xCD, 0x4E})) << g.name;
        // lines, with a blank column of the box on each side at least
        for (size_t i = 0; i < g.lines.size(); ++i) {
            int row = 20 + static_cast<int>(i);
            const auto& [first, text] = g.lines[i];
            int last = first + static_cast<int>(text.size()) - 1;
            EXPECT_EQ(chars(page, row, first, last), text) << g.name;
            EXPECT_TRUE(probe::all_attr(page, row, g.left, g.right, 0x4E)) << g.name;
            EXPECT_EQ(chars(page, row, g.left + 1, first - 1), std::string(first - g.left - 1, ' '))
                << g.name;
        }
        EXPECT_EQ(chars(page, g.bottom, g.footer_first, g.footer_first + 24),
                  " Hit any key to continue ")
            << g.name;
        EXPECT_TRUE(probe::all_attr(page, g.bottom, g.left, g.right, 0x4E)) << g.name;
        // afterwards rows 19-24 hold only the background
        Page after = probe::current_page();
        for (int row = 19; row <= 24; ++row) {
            for (int column = 1; column <= 80; ++column) {
                ASSERT_EQ(cell(after, column, row), (Cell{0xB0, 0x01}))
                    << g.name << " (" << column << "," << row << ")";
            }
        }
    }
}

// A line of 120 characters would need a frame wider than the screen, so the frame takes columns 1
// to 80 and the text the 78 between its sides: no blank margin, and the last 42 characters
// dropped.
TEST_F(Box, OverlongLineIsCutToTheRow) {
    std::string line(120, 'p');
    session.keys = {0x1C0D};
    ASSERT_EQ(show(("first\n" + line).c_str(), BOX_ERROR), 0);
    const Page& page = session.waits.at(0);
    EXPECT_EQ(cell(page, 1, 19).character, 0xC9);
    EXPECT_EQ(cell(page, 80, 19).character, 0xBB);
    EXPECT_EQ(chars(page, 21, 1, 80), frame_row('\xBA', std::string(78, 'p'), '\xBA'));
    EXPECT_EQ(cell(page, 1, 22).character, 0xC8) << "the footer row follows the two lines";
}

// Letters are accepted in either case and returned as capitals. A refused key keeps the box
// waiting instead of returning, so the four keys of one case still give one answer.
TEST_F(Box, RetryBoxAcceptsOnlyRAndA) {
    struct Case {
        std::vector<uint16_t> keys;
        uint8_t answer;
    };
    const Case cases[] = {
        {{0x1372}, 'R'},                         // r
        {{0x1352}, 'R'},                         // R
        {{0x1e61}, 'A'},                         // a
        {{0x1C0D, 0x011B, 0x1F73, 0x1E41}, 'A'}, // Enter, Esc, s ignored
        {{0x5200}, 'R'},                         // Ins: 0, then scan code 0x52 'R'
        {{0x4100}, 'A'},                         // F7: 0, then scan code 0x41 'A'
    };
    for (const Case& c : cases) {
        SetUp();
        session.keys.assign(c.keys.begin(), c.keys.end());
        ASSERT_EQ(show("Drive is not ready (Drive A)", BOX_RETRY), 0);
        EXPECT_EQ(answers, (std::vector<uint8_t>{c.answer})) << std::hex << c.keys[0];
        EXPECT_TRUE(session.keys.empty()) << std::hex << c.keys[0];
        const Page& page = session.waits.at(0);
        EXPECT_EQ(chars(page, 19, 37, 43), " Error ");
        EXPECT_EQ(chars(page, 21, 30, 51), " [R]etry or [A]bort ? ");
    }
}

// The r is in the keyboard buffer before the program starts, the a comes from the script when the
// box waits. An answer of 'A' shows that the box empties the buffer first; otherwise it would be
// 'R'.
TEST_F(Box, KeysTypedBeforeTheBoxDoNotAnswerIt) {
    host::type_ahead(0x1372); // r
    session.keys = {0x1e61};
    ASSERT_EQ(show("Seek error", BOX_RETRY), 0);
    EXPECT_EQ(answers, (std::vector<uint8_t>{'A'}));
}

// Up reaches the program as two characters, 0 and then 0x48. The first box returns on the 0; the
// second takes the pending 0x48, which emptying the keyboard buffer does not remove, and so closes
// without a wait.
TEST_F(Box, ScanCodeLeftByAnExtendedKeyClosesTheNextBox) {
    session.keys = {0x4800}; // Up answers the first box with its 0
    ASSERT_EQ(show("Can't write on disk.", BOX_ERROR, 2), 0);
    EXPECT_EQ(answers, (std::vector<uint8_t>{0, 0x48}));
    EXPECT_EQ(session.waits.size(), 1u) << "the second box did not wait";
}

TEST_F(Box, FatalBoxClosesTheArchiveAndEndsWithTheReadmeText) {
    probe::ScratchDir dir("fatal");
    probe::write_mz(dir.path / "SETUP.EXE", 2, 100);
    host::map_drive('D', dir.path.string());
    host::set_current_drive('D');
    install_state.archive_handle = dos_open_read("D:\\SETUP.EXE");
    // Without a real handle here, the check for NO_HANDLE after the run would pass even if the box
    // had closed nothing.
    ASSERT_NE(install_state.archive_handle, NO_HANDLE);
    session.keys = {0x1C0D};
    EXPECT_EQ(show("Archive is corrupted.", BOX_FATAL), 1);
    EXPECT_EQ(install_state.archive_handle, NO_HANDLE);
    EXPECT_TRUE(answers.empty()) << "a fatal box does not return";

    const Page& box = session.waits.at(0);
    EXPECT_EQ(chars(box, 19, 34, 46), " Fatal Error ");
    EXPECT_TRUE(probe::all_attr(box, 19, 34, 46, 0xCE));
    EXPECT_EQ(chars(box, 21, 26, 55), " Hit any key to return to DOS ");
    EXPECT_EQ(cell(box, 24, 19).character, 0xC9) << "W = 30: columns 24 to 57";
    EXPECT_EQ(cell(box, 57, 21).character, 0xBC);

    Page end = probe::current_page();
    EXPECT_EQ(chars(end, 19, 15, 66), frame_row('\xDA', std::string(50, '\xC4'), '\xBF'));
    EXPECT_EQ(chars(end, 20, 15, 66), "\xB3 Read section 'Configuration' in the README.DOC.  \xB3");
    EXPECT_EQ(chars(end, 21, 15, 66), frame_row('\xC0', std::string(50, '\xC4'), '\xD9'));
    for (int row = 19; row <= 21; ++row) {
        EXPECT_TRUE(probe::all_attr(end, row, 15, 66, 0x4E)) << row;
    }
    EXPECT_EQ(cell(end, 14, 20), (Cell{0xB0, 0x01}));
    EXPECT_EQ(chars(end, 25, 1, 80), msg(MSG_COPYRIGHT_LINE));
    EXPECT_TRUE(probe::all_attr(end, 25, 1, 80, 0x0F));
}

// exit_screen, called straight from the program.
const char* exit_text;

TEST_F(Box, ExitScreenAfterAbort) {
    // Exactly enough for the two allocations below, so that the two at the end can succeed only if
    // both blocks came back.
    host::set_blocks_available(2);
    exit_text = "Installation Aborted by user.";
    int code = host::run_program([] {
        init_video();
        save_cursor();
        hide_cursor();
        fill_cells(1, 2, 23 * 80, BACKGROUND_CELL);
        con_set_attr(0x1F);
        transfer.read_block = dos_alloc_block();
        transfer.write_block = dos_alloc_block();
        // Does not return: it ends the program with 1, the last argument. 0x1E colours the frame
        // and the text.
        exit_screen(exit_text, 0x1E, 1);
    });
    EXPECT_EQ(code, 1);
    Page end = probe::current_page();
    EXPECT_EQ(cell(end, 23, 19), (Cell{0xB0, 0x01}));
    EXPECT_EQ(chars(end, 19, 24, 57), frame_row('\xDA', std::string(32, '\xC4'), '\xBF'));
    // The text has 29 characters, rounded up to 30, so the spare blank falls on the right: one
    // before it, two after.
    EXPECT_EQ(chars(end, 20, 24, 57), "\xB3 Installation Aborted by user.  \xB3");
    EXPECT_EQ(chars(end, 21, 24, 57), frame_row('\xC0', std::string(32, '\xC4'), '\xD9'));
    EXPECT_EQ(cell(end, 58, 20), (Cell{0xB0, 0x01}));
    for (int row = 19; row <= 21; ++row) {
        EXPECT_TRUE(probe::all_attr(end, row, 24, 57, 0x1E)) << row;
    }
    EXPECT_EQ(chars(end, 24, 1, 80), std::string(80, ' '));
    EXPECT_TRUE(probe::all_attr(end, 24, 1, 80, 0x0F));
    EXPECT_EQ(chars(end, 25, 1, 80), msg(MSG_COPYRIGHT_LINE));
    EXPECT_TRUE(probe::all_attr(end, 25, 1, 80, 0x0F));
    EXPECT_EQ(host::cursor_shape(), 0x0607) << "the shape at program start";
    EXPECT_EQ(host::cursor_position(), 22 << 8 | 0) << "column 1, row 23";
    EXPECT_EQ(host::console_attr(), 0x0F);
    // Both blocks were given back: DOS grants them again.
    EXPECT_NE(dos_alloc_block(), 0);
    EXPECT_NE(dos_alloc_block(), 0);
}

} // namespace
