// The installation sequence run whole on the simulated PC: the screens it
// draws, the path checks, locating the archive and the ways out.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "catalogue/messages.h"
#include "driver/install_state.h"
#include "platform.h"
#include "installer_run.h"
#include "support/screen_probe.h"

namespace {

namespace fs = std::filesystem;
using probe::cell;
using probe::Cell;
using probe::chars;
using probe::Page;

// Each code is a BIOS keystroke word with the scan code in the high byte and the character in the
// low one, so ENTER is scan 0x1C with carriage return 0x0D.
enum : uint16_t { ENTER = 0x1C0D, ESC = 0x011B, BACKSPACE = 0x0E08, CTRL_Y = 0x1519 };

std::string text(uint16_t id) {
    return msg(id);
}

// Plays C: and D: from two scratch directories and feeds the installer scripted keys. Session
// keeps the page seen at each key wait, so waits[0] is the path prompt and waits[n] is what the
// n-th key before it brought up. Tests that run the installer more than once call SetUp again in
// between.
class Install : public ::testing::Test {
  protected:
    probe::ScratchDir c{"drive-c"};
    probe::ScratchDir d{"drive-d"};
    probe::Session session;

    void SetUp() override {
        probe::start_machine(c, d);
        // D: needs room of its own: a selection that fails leaves D: current, so its free space is
        // the one measured, and 20000000 is enough for the 15101013 bytes required. The
        // missing-drive test then gets as far as making the directory.
        host::set_free_bytes('D', 20000000);
        // Two pages with 100 bytes in the last give a load image of (2 - 1) * 512 + 100 = 612
        // bytes.
        probe::write_mz(d.path / "SETUP.EXE", 2, 100);
        session.install();
    }

    int run() { return run_installer(); }

    // The box of an error message at a wait: its text rows 20.. as shown.
    static std::string box_row(const Page& page, int row) {
        // Columns 2 to 79 hold 78 characters, the most a message line can show here. Background
        // shading, blanks and the double frame's sides are then trimmed from both ends, and a row
        // of nothing else gives an empty string.
        std::string line = chars(page, row, 2, 79);
        size_t first = line.find_first_not_of("\xB0 \xBA");
        size_t last = line.find_last_not_of("\xB0 \xBA");
        return first == std::string::npos ? "" : line.substr(first, last - first + 1);
    }
};

// Builds the expected prompt page. The field may hold at most 68 characters; a longer one would
// make the padding count wrap round and the string constructor throw.
probe::Painter start_screen(const std::string& field) {
    probe::Painter p;
    p.fill(1, 1, 80, ' ', 0x1E);
    p.fill(1, 2, 23 * 80, 0xB0, 0x01);
    p.fill(1, 25, 80, ' ', 0x1E);
    p.text(23, 1, text(MSG_TITLE), 0x1E);
    p.text(1, 25, text(MSG_COPYRIGHT_LINE), 0x1E);
    p.box(5, 3, 76, 5, probe::kDouble, 0x1E);
    p.text(20, 3, text(MSG_ENTER_PATH), 0x1E);
    p.text(7, 4, field + std::string(68 - field.size(), ' '), 0x1F);
    return p;
}

// A settings record the packer did not make whole: the installer says so at
// the prompt's cursor and ends with code 2, before it draws anything or
// touches a drive, whatever text has lost its terminator.
TEST_F(Install, DamagedSettingsRecordEndsAtOnce) {
    // Each case spoils one field only, so a failure names the check that let it through. Filling a
    // whole text array with a letter leaves no zero byte in it; the signature and version cases
    // change a single value instead.
    struct Case {
        const char* what;
        void (*damage)(InstallerSettings&);
    } const cases[] = {
        {"signature", [](InstallerSettings& r) { r.signature[0] = 'X'; }},
        {"signature's end", [](InstallerSettings& r) { r.signature[7] = 0; }},
        {"version", [](InstallerSettings& r) { r.version = SETTINGS_VERSION + 1; }},
        {"default path",
         [](InstallerSettings& r) { std::memset(r.default_path, 'P', sizeof r.default_path); }},
        {"title", [](InstallerSettings& r) { std::memset(r.title, 'T', sizeof r.title); }},
        {"copyright row",
         [](InstallerSettings& r) { std::memset(r.copyright_line, 'C', sizeof r.copyright_line); }},
        {"unpacking title",
         [](InstallerSettings& r) { std::memset(r.unpacking_into, 'U', sizeof r.unpacking_into); }},
        {"no-space text",
         [](InstallerSettings& r) { std::memset(r.no_space, 'N', sizeof r.no_space); }},
        {"closing text",
         [](InstallerSettings& r) {
             std::memset(r.done_type_to_play, 'D', sizeof r.done_type_to_play);
         }},
        {"missing text",
         [](InstallerSettings& r) {
             std::memset(r.missing_press_setup, 'M', sizeof r.missing_press_setup);
         }},
        {"MAKEBOOT title",
         [](InstallerSettings& r) { std::memset(r.makeboot_title, 'B', sizeof r.makeboot_title); }},
        {"MAKEBOOT notice",
         [](InstallerSettings& r) {
             std::memset(r.makeboot_notice, 'O', sizeof r.makeboot_notice);
         }},
        {"launcher",
         [](InstallerSettings& r) { std::memset(r.boot_launcher, 'L', sizeof r.boot_launcher); }},
        {"fatal text",
         [](InstallerSettings& r) { std::memset(r.fatal_closing, 'F', sizeof r.fatal_closing); }},
        {"format line",
         [](InstallerSettings& r) {
             std::memset(r.makeboot_format, 'V', sizeof r.makeboot_format);
         }},
    };
    for (const Case& k : cases) {
        probe::start_machine(c, d);
        probe::write_mz(d.path / "SETUP.EXE", 2, 100);
        session.install();
        session.keys = {ENTER};
        // The damage comes after the set-up calls because they bring the built record back, which
        // is also why the final run below passes without a restore of its own.
        k.damage(installer_settings);
        EXPECT_EQ(run(), SETTINGS_DAMAGED_EXIT) << k.what;
        // The ENTER queued above must stay unread: a recorded wait would mean the prompt had
        // opened.
        EXPECT_TRUE(session.waits.empty()) << k.what;
        std::string shown = host::screen_text();
        EXPECT_NE(shown.find("The installer's settings are damaged."), std::string::npos)
            << k.what << "\n"
            << shown;
        // Column 80 lies beyond the title text, so it changes only if the bar's blanks were
        // painted.
        EXPECT_EQ(cell(probe::current_page(), 80, 1), probe::kCleared)
            << k.what << ": the title row was drawn";
        EXPECT_TRUE(fs::is_empty(c.path)) << k.what;
    }
    // The record as built passes.
    probe::start_machine(c, d);
    probe::write_mz(d.path / "SETUP.EXE", 2, 100);
    session.install();
    session.keys = {ESC};
    // Code 1 is the ordinary ESC exit, so the prompt was reached and the record accepted.
    EXPECT_EQ(run(), 1);
}

TEST_F(Install, StartScreenAndEscExit) {
    session.keys = {ESC};
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(session.waits.size(), 1u);
    Page want = start_screen("C:\\GAMES\\OSTRIN2\\").page;
    EXPECT_EQ(session.waits[0], want) << probe::page_diff(session.waits[0], want);
    EXPECT_EQ(session.cursor_shapes[0], 0x0607) << "the cursor shows while editing";

    // The exit screen over the start screen.
    probe::Painter end = start_screen("C:\\GAMES\\OSTRIN2\\");
    // The abort box goes over the shaded background and leaves the path box above it as it was, so
    // the expected page starts from the prompt page and adds to it.
    end.box(24, 19, 57, 21, probe::kSingle, 0x1E);
    end.text(26, 20, "Installation Aborted by user.", 0x1E);
    end.fill(1, 24, 80, ' ', 0x0F);
    end.text(1, 25, text(MSG_COPYRIGHT_LINE), 0x0F);
    Page got = probe::current_page();
    EXPECT_EQ(got, end.page) << probe::page_diff(got, end.page);
    EXPECT_EQ(host::cursor_shape(), 0x0607);
    // The row is in the high byte and the column in the low one, here row 22 and column 0.
    EXPECT_EQ(host::cursor_position(), 22 << 8 | 0);
    EXPECT_EQ(host::console_attr(), 0x0F);
}

TEST_F(Install, EscSelectsTheStartDriveAgain) {
    host::set_free_bytes('C', 1000);
    // The first ENTER accepts the path, the second answers the box, and ESC leaves from the prompt
    // that comes back.
    session.keys = {ENTER, ENTER, ESC}; // C: has no room; then leave
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(dos_get_drive(), 4u) << "D: again";
    // Drives count from A: = 1, so 3 is C:. The record of the chosen drive outlives the return to
    // D:.
    EXPECT_EQ(install_state.install_drive, 3u);
}

TEST_F(Install, FreeSpaceBoundary) {
    struct Case {
        uint32_t free;
        bool refused;
    };
    // One byte short is refused and the exact size is accepted. The zero case follows a run that
    // made C:\GAMES, so its check for a missing directory also relies on SetUp emptying C:.
    for (Case cs : {Case{15101012, true}, Case{15101013, false}, Case{0, true}}) {
        SetUp();
        host::set_free_bytes('C', cs.free);
        // One script serves both outcomes: an accepted path reads the first ENTER only, and the
        // other two keys stay queued.
        session.keys = {ENTER, ENTER, ESC};
        int code = run();
        if (cs.refused) {
            EXPECT_EQ(code, 1) << cs.free;
            ASSERT_GE(session.waits.size(), 2u) << cs.free;
            const Page& box = session.waits[1];
            EXPECT_EQ(box_row(box, 20), "Not enough free space on this disk!") << cs.free;
            EXPECT_EQ(box_row(box, 21), "Ostrin 2 requires 15101013 bytes") << cs.free;
            // The path takes 17 characters; the 18th column must be blank, so nothing was appended
            // to the field.
            EXPECT_EQ(chars(box, 4, 7, 24), "C:\\GAMES\\OSTRIN2\\ ") << "backslash kept";
            EXPECT_FALSE(fs::exists(c.path / "GAMES")) << "no directory before the test passes";
        } else {
            EXPECT_EQ(code, 0) << cs.free;
            EXPECT_EQ(session.waits.size(), 1u) << "no box: " << cs.free;
            EXPECT_TRUE(fs::is_directory(c.path / "GAMES" / "OSTRIN2"));
        }
    }
}

probe::Painter unpack_screen(const std::string& shown_path) {
    probe::Painter p = start_screen("");
    // The frame is drawn again before the texts because the titles sit on its border rows; the
    // other order would overwrite them, and without the redraw the prompt's title would stay on
    // row 3.
    p.box(5, 3, 76, 5, probe::kDouble, 0x1E);
    p.centered(4, shown_path, 0x1E);
    p.text(28, 3, text(MSG_UNPACKING_INTO), 0x1E);
    p.text(35, 5, text(MSG_DONE_ZERO), 0x1E);
    p.box(15, 7, 66, 17, probe::kDouble, 0x1E);
    p.text(19, 7, text(MSG_FILES_HEADER), 0x1E);
    return p;
}

// The expected page keeps the file box empty and the overall figure at its starting text, since no
// entry is unpacked in this run.
TEST_F(Install, CompleteRunShowsTheUnpackScreenAndEndsWithCodeZero) {
    session.keys = {ENTER};
    EXPECT_EQ(run(), 0);
    probe::Painter want = unpack_screen("C:\\GAMES\\OSTRIN2");
    want.box(18, 19, 63, 21, probe::kSingle, 0x1E);
    want.text(20, 20, text(MSG_DONE_TYPE_TO_PLAY), 0x1E);
    want.fill(1, 24, 80, ' ', 0x0F);
    want.text(1, 25, text(MSG_COPYRIGHT_LINE), 0x0F);
    Page got = probe::current_page();
    EXPECT_EQ(got, want.page) << probe::page_diff(got, want.page);
    EXPECT_TRUE(fs::exists(c.path / "GAMES" / "OSTRIN2" / "MAKEBOOT.BAT"));
    EXPECT_EQ(install_state.archive_handle, NO_HANDLE);
    // Only the ways out that give up go back to the start drive; a finished installation stays on
    // C:, number 3.
    EXPECT_EQ(dos_get_drive(), 3u) << "left at the install drive";
}

TEST_F(Install, PathWithoutTrailingBackslashBehavesTheSame) {
    session.keys = {ENTER};
    ASSERT_EQ(run(), 0);
    Page with_backslash = probe::current_page();

    // The first page is copied before this call because SetUp resets the screen as well as the
    // drives.
    SetUp();
    session.keys = {BACKSPACE, ENTER};
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(probe::current_page(), with_backslash);
    EXPECT_TRUE(fs::exists(c.path / "GAMES" / "OSTRIN2" / "MAKEBOOT.BAT"));
}

TEST_F(Install, RootPathCreatesNoDirectory) {
    // Ctrl+Y empties the field, and the single letter typed next is completed to a drive by the
    // installer.
    session.keys = {CTRL_Y};
    session.type("C");
    session.keys.push_back(ENTER);
    EXPECT_EQ(run(), 0);
    Page got = probe::current_page();
    // A two-character text centred in 80 columns starts at (80 - 2) / 2 + 1 = 40, which leaves two
    // blanks either side in columns 38 to 43.
    EXPECT_EQ(chars(got, 4, 38, 43), "  C:  ") << "\"C:\" centred on row 4";
    EXPECT_TRUE(fs::exists(c.path / "MAKEBOOT.BAT")) << "boot files in C:\\";
    for (const auto& entry : fs::directory_iterator(c.path)) {
        EXPECT_FALSE(entry.is_directory()) << entry.path();
    }
}

TEST_F(Install, DriveThatDoesNotExist) {
    session.keys = {CTRL_Y};
    session.type("QGAMES");
    session.keys.push_back(ENTER);
    session.keys.push_back(ENTER); // answers the box
    session.keys.push_back(ESC);
    EXPECT_EQ(run(), 1);
    // Ctrl+Y, six letters, two ENTERs and ESC make ten keys. Wait 8 therefore shows the box, and
    // wait 9 the prompt after it.
    ASSERT_EQ(session.waits.size(), 10u) << "a wait for every key";
    const Page& box = session.waits[8];
    EXPECT_EQ(chars(box, 20, 27, 54), "Can't create this directory!");
    EXPECT_EQ(cell(box, 25, 19).character, 0xC9);
    EXPECT_EQ(cell(box, 56, 21).character, 0xBC);
    EXPECT_EQ(chars(session.waits[9], 4, 7, 15), "Q:\\GAMES ")
        << "shown without the backslash, which the next acceptance adds again";
    EXPECT_FALSE(fs::exists(d.path / "GAMES")) << "nothing made on the drive measured";
    EXPECT_EQ(install_state.install_drive, 4u) << "the selection had no effect";
}

// C:\GAMES a link to a directory elsewhere: the install does not follow
// it there; the path is turned down as one whose directory cannot be made.
TEST_F(Install, LinkedDirectoryOnThePathLeadsNowhereElse) {
    probe::ScratchDir elsewhere{"elsewhere"};
    fs::create_directory_symlink(elsewhere.path, c.path / "GAMES");
    session.keys = {ENTER, ENTER, ESC};
    EXPECT_EQ(run(), 1);
    // Prompt, box, prompt again: the refusal can be recovered from and does not end the run.
    ASSERT_EQ(session.waits.size(), 3u);
    EXPECT_EQ(chars(session.waits[1], 20, 27, 54), "Can't create this directory!");
    EXPECT_TRUE(fs::is_empty(elsewhere.path));
    EXPECT_TRUE(fs::is_symlink(c.path / "GAMES"));
}

TEST_F(Install, ArchiveBehindTheLoadImage) {
    struct Case {
        uint16_t pages, last_page;
    };
    // 0 in the last page counts as a full page of 512 bytes.
    for (Case cs : {Case{2, 100}, Case{3, 0}, Case{128, 112}}) {
        SetUp();
        probe::write_mz(d.path / "SETUP.EXE", cs.pages, cs.last_page);
        session.keys = {ENTER};
        EXPECT_EQ(run(), 0) << cs.pages << "/" << cs.last_page;
    }
}

TEST_F(Install, ShortExecutableCannotBeRead) {
    // The header claims one page with 16 bytes in it, but the file stops after 6. The explicit
    // count is needed because the literal contains zero bytes, and the temporary stream closes at
    // the end of the statement, before the installer opens the file.
    std::ofstream(d.path / "SETUP.EXE", std::ios::binary).write("MZ\x10\x00\x01\x00", 6);
    session.keys = {ENTER, ENTER};
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(session.waits.size(), 2u);
    EXPECT_EQ(box_row(session.waits[1], 20), "I can't read the archive");
    EXPECT_EQ(install_state.archive_handle, NO_HANDLE) << "the box closed it";
}

TEST_F(Install, MissingExecutableNamesItsPath) {
    struct Case {
        std::string path;
        std::string second_line; // as shown, cut to the row
    };
    // This path has 3 + 60 + 1 + 60 + 1 + 9 = 134 characters, so the row shows its first 78: the
    // drive, all the A's, a backslash and 14 B's.
    std::string deep = "D:\\" + std::string(60, 'A') + "\\" + std::string(60, 'B') + "\\SETUP.EXE";
    for (const Case& cs :
         {Case{"D:\\NOWHERE.EXE", "D:\\NOWHERE.EXE"}, Case{deep, deep.substr(0, 78)}}) {
        SetUp();
        // Set after SetUp, which would otherwise put the usual program path back.
        host::set_program_path(cs.path);
        session.keys = {ENTER, ENTER};
        EXPECT_EQ(run(), 1);
        ASSERT_EQ(session.waits.size(), 2u);
        EXPECT_EQ(box_row(session.waits[1], 20), "I can't open the archive file");
        EXPECT_EQ(box_row(session.waits[1], 21), cs.second_line);
    }
}

TEST_F(Install, FatalBoxBeforeTheArchiveIsOpenClosesNothing) {
    host::set_drive_fault('C', 2); // drive not ready at the free-space query
    session.keys = {ENTER};
    session.type("A");             // abort the retry box
    session.keys.push_back(ENTER); // answers the fatal box
    std::vector<int16_t> handles;
    // The handle is sampled at every wait because its value after the run could not tell an
    // archive never opened from one opened and closed again.
    session.at_wait = [&] { handles.push_back(install_state.archive_handle); };
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(handles, (std::vector<int16_t>{NO_HANDLE, NO_HANDLE, NO_HANDLE}))
        << "no archive open while the boxes wait, so the fatal one has nothing to close";
    ASSERT_EQ(session.waits.size(), 3u);
    EXPECT_EQ(box_row(session.waits[1], 20), "Drive is not ready (Drive C)");
    EXPECT_EQ(box_row(session.waits[2], 20), text(MSG_HARDWARE_FAILED));
    EXPECT_EQ(install_state.archive_handle, NO_HANDLE);
    Page end = probe::current_page();
    EXPECT_EQ(chars(end, 20, 17, 63), text(MSG_SEE_README));
    EXPECT_TRUE(probe::all_attr(end, 20, 15, 66, 0x4E));
    EXPECT_EQ(dos_get_drive(), 4u) << "the abort selects the start drive";
}

} // namespace
