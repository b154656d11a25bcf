// The installer's settings: the record the packer composes, settings files
// and the errors they get, and `settings` and `build --settings` on the
// command line.
#include "archive_format.h"
#include "pack_test_support.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace pack;
using namespace pack_test;

namespace {

// required_auto, required_bytes, boot_files and music are not set here, so the demo relies on the
// defaults of Settings for them. A change to those defaults shows up in the record comparison
// below.
Settings demo_settings() {
    Settings s;
    s.title = "Ostrin 2 Installation Program V1.30";
    s.game = "Ostrin 2";
    s.default_path = "C:\\GAMES\\OSTRIN2\\";
    s.launcher = "ZQ2";
    // Settings hold their texts in code page 437, not UTF-8, so the vertical bar is the single
    // byte B3. The two pieces have 61 and 19 characters and together fill the 80 columns of the
    // row.
    s.copyright = "\xB3 Ostrin 2 (C) Copyright 1996 Brimcot Technologies          \xB3"
                  " Tel. 555-0142    \xB3";
    s.fatal_text = "Read section 'Configuration' in the README.DOC.";
    s.trademark = "(TM)";
    s.floppy_label = "BRIMCOT";
    return s;
}

// Another game's: every value differs from the demo's.
const char OTHER_GAME[] = "title = Star Miner Setup 2.0\n"
                          "game = Star Miner\n"
                          "default_path = C:\\MINER\\\n"
                          "launcher = MINER.EXE\n"
                          "copyright = \"  (C) 1997 Nobody Games \xE2\x95\x90 caf\xC3\xA9\"\n"
                          "fatal_text = See MINER.TXT, or call 555-0199.\n"
                          "required_bytes = 2000000\n"
                          "boot_files = no\n"
                          "trademark = (R)\n"
                          "floppy_label = STARMINER\n"
                          "music = no\n";

// Compares field by field so that a failure names the field. A field added to Settings needs a
// line here, or the round trips would not notice its loss. required_bytes is compared even when
// required_auto is set.
void expect_same(const Settings& a, const Settings& b) {
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.game, b.game);
    EXPECT_EQ(a.default_path, b.default_path);
    EXPECT_EQ(a.launcher, b.launcher);
    EXPECT_EQ(a.copyright, b.copyright);
    EXPECT_EQ(a.required_auto, b.required_auto);
    EXPECT_EQ(a.required_bytes, b.required_bytes);
    EXPECT_EQ(a.boot_files, b.boot_files);
    EXPECT_EQ(a.music, b.music);
    EXPECT_EQ(a.fatal_text, b.fatal_text);
    EXPECT_EQ(a.trademark, b.trademark);
    EXPECT_EQ(a.floppy_label, b.floppy_label);
}

// The packer's wording with the demo's values is the record the core is
// built with, byte for byte, and reads back to those values.
TEST(Settings, DemoRecordIsTheDemoValuesComposed) {
    InstallerSettings composed = compose_settings(demo_settings(), REQUIRED_BYTES);
    // The comparison takes in the whole structure, including the room behind each text's end, so
    // compose_settings has to fill the unused bytes the same way as the built-in record.
    EXPECT_EQ(std::memcmp(&composed, &installer_settings, sizeof composed), 0);
    // The other direction: the values have to be recovered from the finished wording, since a
    // record holds sentences such as the one naming the target directory rather than the bare
    // values.
    expect_same(decompose_settings(installer_settings), demo_settings());
}

TEST(Settings, OtherGameComposesAndReadsBack) {
    Settings other = parse_settings(OTHER_GAME, "other.txt");
    // The quotes in the file keep the two leading blanks. The three UTF-8 bytes E2 95 90 become
    // the one byte CD, and C3 A9 becomes 82.
    EXPECT_EQ(other.copyright, "  (C) 1997 Nobody Games \xCD caf\x82"); // code page 437
    // The total differs from the file's required_bytes on purpose of the checks below: 2000000
    // must appear in the message about free space, while total_bytes must hold 1234567.
    InstallerSettings record = compose_settings(other, 1234567);
    EXPECT_STREQ(record.unpacking_into, " Unpacking Star Miner into ");
    EXPECT_STREQ(record.no_space, "Not enough free space on this disk!\nStar Miner requires "
                                  "2000000 bytes");
    EXPECT_STREQ(record.done_type_to_play, "Installation Completed. Type MINER.EXE to play.");
    EXPECT_STREQ(record.missing_press_setup, "Some files are missing. Press a key to setup "
                                             "MINER.EXE.");
    EXPECT_STREQ(record.makeboot_notice, "@echo (C) 1997 Nobody Games \xCD caf\x82\r\n");
    EXPECT_STREQ(record.boot_launcher, "MINER.EXE");
    EXPECT_STREQ(record.fatal_closing, "See MINER.TXT, or call 555-0199.");
    // The trademark follows the game's name directly, with no blank between them.
    EXPECT_STREQ(record.makeboot_title,
                 "@echo MAKEBOOT - Make a bootable floppy disk for Star Miner(R)\r\n");
    EXPECT_STREQ(record.makeboot_format, "@format a: /s /v:STARMINER\r\n");
    EXPECT_EQ(std::strlen(record.copyright_line), 80u);
    // With boot_files = no, music = no and a fixed required_bytes, no flag may be set.
    EXPECT_EQ(record.flags, 0);
    EXPECT_EQ(record.total_bytes, 1234567u);
    expect_same(decompose_settings(record), other);
    // The printed form reads back to the same values.
    expect_same(parse_settings(format_settings(other, 1234567), "printed"), other);

    // Switching to auto must change both places that carry the figure, the number and the
    // sentence: the 2000000 still held in required_bytes gives way to the total.
    other.required_auto = true;
    record = compose_settings(other, 1234567);
    EXPECT_EQ(record.required_bytes, 1234567u);
    EXPECT_STREQ(record.no_space, "Not enough free space on this disk!\nStar Miner requires "
                                  "1234567 bytes");
}

// The text with the line of key replaced.
std::string with_line(const std::string& key, const std::string& line,
                      std::string text = OTHER_GAME) {
    // The search takes the first "key = " in the text and is not tied to the start of a line. A
    // key that is absent makes the last substr throw std::out_of_range, so a second replacement of
    // a line already turned into something else fails loudly.
    size_t at = text.find(key + " = ");
    size_t end = text.find('\n', at);
    return text.substr(0, at) + line + text.substr(end);
}

TEST(Settings, BadFilesAreRefusedWithKeyAndLine) {
    // The text is sought within the whole error message, so a case may give just the start of a
    // message or one of several. Replacing the title line with an unknown key, for instance, also
    // leaves the title missing, and only the first complaint is looked for here.
    struct Case {
        std::string text;
        const char* says;
    } const cases[] = {
        {with_line("title", "colour = blue"), "f.txt:1: unknown key 'colour'"},
        {with_line("music", "music = no\ntitle = Again"), "f.txt:12: title: given twice"},
        {with_line("music", "# no music line"), "f.txt: no line for the key music"},
        {with_line("game", "game Star Miner"), "f.txt:2: not a line of the form key = value"},
        {with_line("title", "title = " + std::string(81, 'T')), "f.txt:1: title: is 81 "
                                                                "characters long, at most 80"},
        {with_line("title", "title ="), "f.txt:1: title: is empty"},
        {with_line("title", "title = Euro \xE2\x82\xAC"),
         "f.txt:1: title: holds U+20AC '\xE2\x82\xAC', which "
         "code page 437 does not have"},
        {with_line("title", "title = a\tb"), "f.txt:1: title: holds a character the text screen"},
        {with_line("game", "game = " + std::string(41, 'G')), "f.txt:2: game: is 41"},
        {with_line("boot_files", "boot_files = yes", with_line("launcher", "launcher = MINER.TXT")),
         "f.txt:4: launcher: ends in .TXT: AUTOEXEC.QZI can start a .BAT, .COM or .EXE only"},
        {with_line("default_path", "default_path = C:\\MINER"), "f.txt:3: default_path: does "
                                                                "not end in a backslash"},
        {with_line("default_path", "default_path = 1:\\MINER\\"), "f.txt:3: default_path: is "
                                                                  "not a DOS path"},
        {with_line("default_path", "default_path = C:\\MINER\\DATAFILES\\"),
         "f.txt:3: default_path: is not a valid DOS path: part 'DATAFILES'"},
        {with_line("default_path", "default_path = C:\\MY GAME\\"), "f.txt:3: default_path: is "
                                                                    "not a valid DOS path"},
        {with_line("launcher", "launcher = GAMES\\MINER"), "f.txt:4: launcher: is a path"},
        {with_line("launcher", "launcher = MINERGAME1"), "f.txt:4: launcher: is not a DOS "
                                                         "command name"},
        {with_line("copyright", "copyright = " + std::string(81, 'C')), "f.txt:5: copyright: "
                                                                        "is 81"},
        {with_line("required_bytes", "required_bytes = 4294967296"),
         "f.txt:7: required_bytes: takes a number of bytes up to 4294967295, or auto"},
        {with_line("required_bytes", "required_bytes = -1"), "f.txt:7: required_bytes: takes"},
        {with_line("boot_files", "boot_files = maybe"), "f.txt:8: boot_files: takes yes or no"},
        {with_line("music", "music = on"), "f.txt:11: music: takes yes or no"},
    };
    for (const Case& c : cases) {
        try {
            parse_settings(c.text, "f.txt");
            // Reached only when parse_settings did not throw, that is, when it accepted a file it
            // should refuse.
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.says), std::string::npos)
                << failure.what() << "\nwanted: " << c.says;
        }
    }
}

// A path of 67 characters is the longest the prompt takes.
TEST(Settings, PathOfSixtySevenCharacters) {
    // The start has 22 characters: 3 for the root, 7 and 12 for the two parts with their
    // backslashes. Five more parts of 9 bring it to 67.
    std::string path = "C:\\ABCDEF\\ABCDEFGH.XY\\";
    for (int part = 0; part < 5; ++part)
        path += "ABCDEFGH\\";
    ASSERT_EQ(path.size(), 67u);
    EXPECT_EQ(parse_settings(with_line("default_path", "default_path = " + path), "f").default_path,
              path);
    // The extra letter goes into the six-letter part, which then has seven and is still a valid
    // DOS name. The length of 68 is therefore the one rule the path breaks.
    path.insert(3, "X");
    try {
        parse_settings(with_line("default_path", "default_path = " + path), "f");
        ADD_FAILURE() << "accepted " << path;
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what())
                      .find("f:3: default_path: is 68 characters long, "
                            "at most 67 fit the path field"),
                  std::string::npos)
            << failure.what();
    }
}

// A boot floppy echoes the game's name: MAKEBOOT.BAT cannot hold
// redirections, but an installer without boot files can.
TEST(Settings, BatchCharactersOnlyMatterWithBootFiles) {
    // OTHER_GAME has boot_files = no, so this first text needs no further change to be accepted.
    std::string text = with_line("game", "game = Miner <Deluxe>");
    EXPECT_EQ(parse_settings(text, "f").game, "Miner <Deluxe>");
    try {
        parse_settings(with_line("boot_files", "boot_files = yes", text), "f");
        ADD_FAILURE() << "accepted a < in a MAKEBOOT.BAT line";
    } catch (const Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("f:2: game: holds < > | or %"),
                  std::string::npos)
            << failure.what();
    }
}

TEST(Settings, DamagedRecordsAreRefused) {
    // Each case spoils one thing in an otherwise good record. The lambdas capture nothing, which
    // lets them convert to the plain function pointer. Filling the title to its last byte leaves
    // it without a terminating zero; changing one letter of a sentence breaks the wording that the
    // values are read back from; and a changed required_bytes or boot_launcher contradicts the
    // sentences that repeat the same figure or name.
    struct Case {
        void (*damage)(InstallerSettings&);
        const char* says;
    } const cases[] = {
        {[](InstallerSettings& r) { r.signature[0] = 'X'; }, "no signature"},
        {[](InstallerSettings& r) { r.flags |= 8; }, "unknown flags"},
        {[](InstallerSettings& r) { std::memset(r.title, 'T', sizeof r.title); },
         "title runs past its room"},
        {[](InstallerSettings& r) { r.unpacking_into[1] = 'u'; }, "is not worded"},
        {[](InstallerSettings& r) { r.required_bytes = 1; }, "do not agree"},
        {[](InstallerSettings& r) { r.boot_launcher[0] = 'X'; }, "do not agree"},
        {[](InstallerSettings& r) { r.default_path[0] = 'c'; }, "default_path is not a DOS"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damage does not add up and the shared record stays
        // as built.
        InstallerSettings record = installer_settings;
        c.damage(record);
        try {
            decompose_settings(record);
            ADD_FAILURE() << "accepted: " << c.says;
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.says), std::string::npos)
                << failure.what();
        }
    }
}

// Returns the path so that a test can write a file in the middle of composing the command line
// that uses it; the file exists before the command is run.
fs::path write_text(const fs::path& path, const std::string& text) {
    write_bytes(path, Bytes(text.begin(), text.end()));
    return path;
}

// The demo's settings printed and built again give the demo installer, byte
// for byte; so do another game's.
TEST(SettingsCli, SettingsThenBuildRoundTrips) {
    fs::path root = scratch_dir();
    Outcome printed = pack_tool("settings " DEMO_DIR "/SETUP.EXE");
    ASSERT_EQ(printed.exit_code, 0) << printed.output;
    // The leading line feed ties the match to the start of a line. The demo must print auto and
    // not the figure it came to, or a rebuild with other files would keep the old requirement.
    EXPECT_NE(printed.output.find("\nrequired_bytes = auto\n"), std::string::npos);
    // The output of a command is its stdout followed by its stderr, so anything printed on stderr
    // would land in the settings file too.
    write_text(root / "demo.txt", printed.output);
    // The list file gives the order of the entries. Without the same order the rebuilt installer
    // could not match the demo byte for byte.
    Outcome built =
        pack_tool("build -o " + quote(root / "DEMO.EXE") + " --settings " +
                  quote(root / "demo.txt") + " --list " DEMO_DIR "/ORDER.TXT " DEMO_DIR "/game");
    ASSERT_EQ(built.exit_code, 0) << built.output;
    EXPECT_EQ(read_bytes(root / "DEMO.EXE"), read_bytes(DEMO_DIR "/SETUP.EXE"));

    write_bytes(root / "game" / "MINER.DAT", random_bytes(3000, 7));
    // This build passes the settings file as --settings=FILE, where the one above has the file as
    // an argument of its own, so both forms are exercised.
    ASSERT_EQ(pack_tool("build -o " + quote(root / "MINER.EXE") +
                        " --settings=" + quote(write_text(root / "miner.txt", OTHER_GAME)) + " " +
                        quote(root / "game"))
                  .exit_code,
              0);
    printed = pack_tool("settings " + quote(root / "MINER.EXE"));
    ASSERT_EQ(printed.exit_code, 0) << printed.output;
    EXPECT_NE(printed.output.find("\ncopyright = \"  (C) 1997 Nobody Games \xE2\x95\x90 caf"
                                  "\xC3\xA9\"\n"),
              std::string::npos)
        << printed.output;
    ASSERT_EQ(pack_tool("build -o " + quote(root / "AGAIN.EXE") +
                        " --settings=" + quote(write_text(root / "again.txt", printed.output)) +
                        " " + quote(root / "game"))
                  .exit_code,
              0);
    // Equal bytes prove that the printed form lost nothing that reaches the installer, the fixed
    // required_bytes of 2000000 included.
    EXPECT_EQ(read_bytes(root / "AGAIN.EXE"), read_bytes(root / "MINER.EXE"));
}

TEST(SettingsCli, RefusalsNameTheProblem) {
    fs::path root = scratch_dir();
    write_bytes(root / "game" / "A.DAT", Bytes(10, 1));
    // A stub without a settings record: the minimal one with its record cut off.
    Bytes bare = minimal_stub();
    // The settings record is the last thing in the minimal stub, so shortening the file by the
    // record's size removes exactly the record.
    bare.resize(bare.size() - sizeof(InstallerSettings));
    // The EXE header states the length of the load image, so it has to follow the cut. Bytes 2 and
    // 3 hold the bytes used in the last 512-byte page and bytes 4 and 5 the number of pages, low
    // byte first. A stub of 200 bytes would get 200, 0, 1, 0.
    bare[2] = static_cast<uint8_t>(bare.size() % 512); // under 256 bytes: one page
    bare[3] = 0;
    bare[4] = 1;
    bare[5] = 0;
    write_bytes(root / "BARE.EXE", bare);
    struct Case {
        std::string arguments;
        const char* says;
    } const cases[] = {
        {"build -o " + quote(root / "X.EXE") + " --stub " + quote(root / "BARE.EXE") + " " +
             quote(root / "game"),
         "BARE.EXE holds no installer settings"},
        {"settings " + quote(root / "BARE.EXE"), "BARE.EXE holds no installer settings"},
        {"build -o " + quote(root / "X.EXE") + " --settings " +
             quote(write_text(root / "bad.txt", with_line("music", "music = loud"))) + " " +
             quote(root / "game"),
         "bad.txt:11: music: takes yes or no"},
    };
    for (const Case& c : cases) {
        Outcome r = pack_tool(c.arguments);
        EXPECT_EQ(r.exit_code, 1) << c.arguments;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.arguments << ": " << r.output;
    }
    // Two of the cases are builds that name X.EXE as their output; a refused build must not leave
    // it behind.
    EXPECT_FALSE(fs::exists(root / "X.EXE"));
}

} // namespace

namespace {

// An installer whose record counts against another total than the entries'
// sum: `test` and `settings` say so and exit with 1; the packer's own is
// passed.
TEST(SettingsCli, TotalBytesIsCheckedAgainstTheEntries) {
    fs::path root = scratch_dir();
    write_bytes(root / "game" / "A.DAT", random_bytes(3000, 1));
    write_bytes(root / "game" / "B.DAT", random_bytes(500, 2));
    ASSERT_EQ(
        pack_tool("build -o " + quote(root / "GOOD.EXE") + " " + quote(root / "game")).exit_code,
        0);
    // The untouched installer goes through both commands first, so that a later failure can be put
    // down to the changed total alone.
    for (const char* command : {"test ", "settings "}) {
        Outcome r = pack_tool(command + quote(root / "GOOD.EXE"));
        EXPECT_EQ(r.exit_code, 0) << command << r.output;
        EXPECT_EQ(r.output.find("total_bytes is"), std::string::npos) << r.output;
    }
    Bytes exe = read_bytes(root / "GOOD.EXE");
    // The record's place is looked up in the good file and stays right for each copy. The
    // dereference counts on the packer having written a record into it.
    size_t record = *find_settings(exe, load_image_end(exe));
    // The files add up to 3000 + 500 = 3500 bytes. The totals tried are two far off and the
    // nearest ones on either side, so a check that allowed any tolerance would fail.
    for (uint32_t total : {0u, 1u, 3499u, 3501u}) {
        Bytes bad = exe;
        // Overwrites total_bytes, the four bytes at offset 16 of the record, low byte first. 3499
        // is 0x0DAB and is written as AB 0D 00 00. The offset is spelled out here, so it must
        // follow any change to the record's layout.
        for (int at = 0; at < 4; ++at)
            bad[record + 16 + at] = static_cast<uint8_t>(total >> (8 * at));
        write_bytes(root / "BAD.EXE", bad);
        for (const char* command : {"test ", "settings "}) {
            Outcome r = pack_tool(command + quote(root / "BAD.EXE"));
            EXPECT_EQ(r.exit_code, 1) << command << total;
            EXPECT_NE(r.output.find("settings: total_bytes is " + std::to_string(total) +
                                    ", but the entries add up to 3500 bytes"),
                      std::string::npos)
                << command << r.output;
        }
    }
}

} // namespace

namespace {

// The base of the rule table: every key on its own line, in this order.
std::string base_file(bool boot_files) {
    // The keys stand in the order of SETTINGS_KEY_NAMES, which line_of_key depends on. The values
    // must pass all checks even with boot files on, so that an error in a changed file comes from
    // the changed line. The launcher has no extension, which is accepted with either setting.
    return std::string("title = Star Miner Setup 2.0\n"
                       "game = Star Miner\n"
                       "default_path = C:\\MINER\\\n"
                       "launcher = MINER\n"
                       "copyright = (C) 1997 Nobody Games\n"
                       "fatal_text = See MINER.TXT.\n"
                       "required_bytes = auto\n"
                       "boot_files = ") +
           (boot_files ? "yes" : "no") +
           "\n"
           "trademark = (R)\n"
           "floppy_label = STARMINER\n"
           "music = yes\n";
}

int line_of_key(const std::string& key) {
    for (int at = 0; at < SETTINGS_KEYS; ++at)
        if (key == SETTINGS_KEY_NAMES[at])
            return at + 1;
    return 0;
}

// A key's value as the settings hold it, in the file's own words.
std::string value_of(const Settings& s, const std::string& key) {
    // Texts come back in code page 437, as Settings holds them: a title given as caf\xC3\xA9 in
    // the file is compared as caf\x82.
    if (key == "title")
        return s.title;
    if (key == "game")
        return s.game;
    if (key == "default_path")
        return s.default_path;
    if (key == "launcher")
        return s.launcher;
    if (key == "copyright")
        return s.copyright;
    if (key == "fatal_text")
        return s.fatal_text;
    // With auto the stored number is not looked at, as it does not come from the file.
    if (key == "required_bytes")
        return s.required_auto ? "auto" : std::to_string(s.required_bytes);
    if (key == "boot_files")
        return s.boot_files ? "yes" : "no";
    if (key == "trademark")
        return s.trademark;
    if (key == "floppy_label")
        return s.floppy_label;
    // Reached by any key not named above, which is right for music alone. A new key needs a branch
    // of its own before this line, or it would be judged by the music switch.
    return s.music ? "yes" : "no";
}

// These texts are compared with the whole error message, so they have to match the parser's
// wording to the last character. BATCH, HELP and NOT_DOS_PATH are complete messages; LABEL and
// EXTENSION are endings, put behind the part that names the offending character or extension.
const char BATCH[] = "holds < > | or %, which a boot file cannot hold (boot_files = yes)";
const char HELP[] = "holds /?, which DOS takes as a request for help in a boot file "
                    "(boot_files = yes)";
const char NOT_DOS_PATH[] = "is not a DOS path: it starts with a drive letter, a colon and a "
                            "backslash (C:\\GAMES\\MINER\\)";
const char LABEL[] = "a volume label takes letters, digits and ! # $ ' - @ _ ` { } ~";
const char EXTENSION[] = ": AUTOEXEC.QZI can start a .BAT, .COM or .EXE only (boot_files = yes)";

// Every rule of the settings check and the settings file: one line in place
// of its key's line, with boot files on or off, and the value it gives or,
// after "!", the exact error on that line.
struct Rule {
    // Chooses the base file. Many rules appear twice in the table, once with true and an error and
    // once with false and the value accepted, since they matter only for texts that end up in a
    // batch file.
    bool boot_files;
    // value is what stands behind "key = " in the file, in UTF-8 and with any quotes. gives is the
    // result as value_of words it. Because a leading "!" marks an error, an accepted result that
    // itself starts with "!" cannot be written in this table.
    std::string key, value, gives;
};

const std::string LONG_PATH = "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\"
                              "ABCDEFG\\"; // 65 characters
const std::vector<Rule>& rules() {
    // Built at the first call and kept until the program ends, so the reference returned stays
    // good. By then LONG_PATH, a global of this file, has been constructed.
    static const std::vector<Rule> table = {
        // Texts at and one past their rooms.
        {true, "title", std::string(80, 'T'), std::string(80, 'T')},
        {true, "title", std::string(81, 'T'),
         "!is 81 characters long, at most 80 fit the title row"},
        {true, "title", "", "!is empty"},
        {true, "title", "a\tb", "!holds a character the text screen cannot show"},
        {true, "title", "caf\xC3\xA9", "caf\x82"},
        {true, "title", "Euro \xE2\x82\xAC",
         "!holds U+20AC '\xE2\x82\xAC', which code page 437 does not have"},
        {true, "title", "caf\xE9", "!is not UTF-8 (byte \\xE9)"},
        {true, "game", std::string(40, 'G'), std::string(40, 'G')},
        {true, "game", std::string(41, 'G'),
         "!is 41 characters long, at most 40 fit the installer's texts"},
        {true, "game", "", "!is empty"},
        {true, "copyright", std::string(80, 'C'), std::string(80, 'C')},
        {true, "copyright", std::string(79, 'C'), std::string(79, 'C')},
        {true, "copyright", std::string(81, 'C'),
         "!is 81 characters long, at most 80 fit the bottom row"},
        {true, "copyright", "", ""},
        {true, "fatal_text", std::string(78, 'F'), std::string(78, 'F')},
        {true, "fatal_text", std::string(79, 'F'),
         "!is 79 characters long, at most 78 fit the closing box"},
        {true, "fatal_text", "", "!is empty"},
        {true, "trademark", std::string(10, 'M'), std::string(10, 'M')},
        {true, "trademark", std::string(11, 'M'),
         "!is 11 characters long, at most 10 fit behind the game's name"},
        {true, "trademark", "\"\"", ""},
        {true, "trademark", "", ""},
        {true, "floppy_label", "ABCDEFGHIJK", "ABCDEFGHIJK"},
        {true, "floppy_label", "ABCDEFGHIJKL",
         "!is 12 characters long, at most 11 fit a volume label"},
        {true, "floppy_label", "", "!is empty"},
        {true, "floppy_label", "starminer", "STARMINER"},
        {false, "floppy_label", "09!#$'-@_`{", "09!#$'-@_`{"},
        {true, "floppy_label", "}~", "}~"},
        {true, "floppy_label", "STAR MINER", std::string("!holds ' ': ") + LABEL},
        {false, "floppy_label", "STAR.MINER", std::string("!holds '.': ") + LABEL},
        {true, "floppy_label", "MINER%", std::string("!holds '%': ") + LABEL},
        {true, "floppy_label", "MINER\xC3\xA9", std::string("!holds '\\x82': ") + LABEL},
        // The path: its length, the drive letters, the root, case, slashes.
        {true, "default_path", LONG_PATH + "X\\", LONG_PATH + "X\\"},
        {true, "default_path", LONG_PATH + "XY\\",
         "!is 68 characters long, at most 67 fit the path field"},
        {true, "default_path", "C:\\", "C:\\"},
        {true, "default_path", "A:\\MINER\\", "A:\\MINER\\"},
        {true, "default_path", "Z:\\MINER\\", "Z:\\MINER\\"},
        {true, "default_path", "@:\\MINER\\", std::string("!") + NOT_DOS_PATH},
        {true, "default_path", "[:\\MINER\\", std::string("!") + NOT_DOS_PATH},
        {true, "default_path", "c:\\games\\miner\\", "C:\\GAMES\\MINER\\"},
        {true, "default_path", "C:", std::string("!") + NOT_DOS_PATH},
        {true, "default_path", "C:/GAMES/MINER/",
         "!holds /, DOS paths take backslashes: write C:\\GAMES\\MINER\\"},
        {true, "default_path", "C:\\MINER", "!does not end in a backslash"},
        {true, "default_path", "C:\\MINERGAME\\",
         "!is not a valid DOS path: part 'MINERGAME' is not a DOS 8.3 name"},
        {true, "default_path", "C:\\MY GAME\\",
         "!is not a valid DOS path: part 'MY GAME' holds a character DOS refuses"},
        {true, "default_path", "C:\\CON\\",
         "!is not a valid DOS path: a part names a DOS device (CON, NUL, AUX, PRN, COMn, LPTn, "
         "CLOCK$)"},
        {true, "default_path", "C:\\GAME%1\\", std::string("!") + BATCH},
        {false, "default_path", "C:\\GAME%1\\", "C:\\GAME%1\\"},
        // The launcher: an 8.3 name, and with boot files what DOS can start.
        {true, "launcher", "ABCDEFGH.EXE", "ABCDEFGH.EXE"},
        {true, "launcher", "ABCDEFGHI.EXE",
         "!is 13 characters long, at most 12 fit a DOS 8.3 name"},
        {true, "launcher", "ABCDEFGHI",
         "!is not a DOS command name: part 'ABCDEFGHI' is not a DOS 8.3 name"},
        {true, "launcher", "GAMES\\MINER",
         "!is a path; it names the command the user types in the game's directory"},
        {true, "launcher", "", "!is empty"},
        {true, "launcher", "MINER.BAT", "MINER.BAT"},
        {true, "launcher", "MINER.COM", "MINER.COM"},
        {true, "launcher", "MINER.EXE", "MINER.EXE"},
        {true, "launcher", "miner.exe", "miner.exe"},
        {true, "launcher", "MINER.TXT", std::string("!ends in .TXT") + EXTENSION},
        {true, "launcher", "MINER.BA", std::string("!ends in .BA") + EXTENSION},
        {false, "launcher", "MINER.TXT", "MINER.TXT"},
        {true, "launcher", "MINER%", std::string("!") + BATCH},
        {false, "launcher", "MINER%", "MINER%"},
        // What a batch file would misread, in every text the boot files
        // hold: refused with boot files, taken without.
        {true, "game", "Miner <Deluxe>", std::string("!") + BATCH},
        {true, "game", "Miner >", std::string("!") + BATCH},
        {true, "game", "Miner | Deluxe", std::string("!") + BATCH},
        {true, "game", "100% Miner", std::string("!") + BATCH},
        {true, "game", "Miner /?", std::string("!") + HELP},
        {false, "game", "Miner <Deluxe> | 100% /?", "Miner <Deluxe> | 100% /?"},
        {true, "trademark", "<R>", std::string("!") + BATCH},
        {false, "trademark", "<R>", "<R>"},
        {true, "copyright", "\xE2\x94\x82 (C) 1997 <Nobody> \xE2\x94\x82 Tel. 555 \xE2\x94\x82",
         std::string("!") + BATCH},
        {false, "copyright", "\xE2\x94\x82 (C) 1997 <Nobody> \xE2\x94\x82 Tel. 555 \xE2\x94\x82",
         "\xB3 (C) 1997 <Nobody> \xB3 Tel. 555 \xB3"},
        // The notice is the first field that is not blank; <, > in a later
        // field never reach MAKEBOOT.BAT.
        {true, "copyright",
         "\xE2\x94\x82    \xE2\x94\x82 (C) 1997 \xE2\x94\x82 <Tel.> \xE2\x94\x82",
         "\xB3    \xB3 (C) 1997 \xB3 <Tel.> \xB3"},
        {true, "copyright", "On",
         "!is On, which MAKEBOOT.BAT's echo takes as a switch "
         "(boot_files = yes)"},
        {true, "copyright", "\xE2\x94\x82 off \xE2\x94\x82",
         "!is off, which MAKEBOOT.BAT's echo takes as a switch (boot_files = yes)"},
        {false, "copyright", "OFF", "OFF"},
        {true, "copyright", "ONE", "ONE"},
        {true, "title", "Miner <Deluxe> 100%", "Miner <Deluxe> 100%"},
        {true, "fatal_text", "Read <README> | 100%", "Read <README> | 100%"},
        // Figures and switches.
        {true, "required_bytes", "0", "0"},
        {true, "required_bytes", "4294967295", "4294967295"},
        {true, "required_bytes", "4294967296",
         "!takes a number of bytes up to 4294967295, or auto (not '4294967296')"},
        {true, "required_bytes", "99999999999",
         "!takes a number of bytes up to 4294967295, or auto (not '99999999999')"},
        {true, "required_bytes", "-1",
         "!takes a number of bytes up to 4294967295, or auto (not "
         "'-1')"},
        {true, "required_bytes", "1e6",
         "!takes a number of bytes up to 4294967295, or auto (not "
         "'1e6')"},
        {true, "required_bytes", "", "!takes a number of bytes up to 4294967295, or auto (not '')"},
        {true, "required_bytes", "auto", "auto"},
        {true, "boot_files", "no", "no"},
        {true, "boot_files", "Yes", "!takes yes or no (not 'Yes')"},
        {true, "music", "no", "no"},
        {true, "music", "on", "!takes yes or no (not 'on')"},
        // The file's syntax: quotes, blanks and tabs around values, comments.
        {true, "title", "\"  Star Miner  \"", "  Star Miner  "},
        {true, "title", "\"Star Miner", "\"Star Miner"},
        {true, "title", "\"\"", "!is empty"},
        {true, "title", " \t Star Miner \t ", "Star Miner"},
        {true, "title", "Disk \"#2\"", "Disk \"#2\""},
        {true, "title", "Disk#2", "Disk#2"},
        {true, "title", "\"Disk #2\"", "Disk #2"},
        {true, "title", "Disk #2",
         "!holds a # behind a blank: comments take a line of their own (quote the value to keep "
         "the #)"},
        {true, "music", "yes  # play it",
         "!holds a # behind a blank: comments take a line of their own (quote the value to keep "
         "the #)"},
        {true, "title", "a = b", "a = b"},
    };
    return table;
}

// Checks that an accepted value survives printing. format_settings has to quote where the file's
// syntax demands it: a title of Disk #2 printed bare would be refused for the # behind a blank,
// and the blanks around "  Star Miner  " would be dropped.
void expect_round_trip(const Settings& settings, const std::string& what) {
    std::string printed = format_settings(settings, 1234567);
    Settings again;
    try {
        // The exception is caught here so that the report can show the printed text, which the
        // caller does not have.
        again = parse_settings(printed, "printed");
    } catch (const Failure& failure) {
        ADD_FAILURE() << what << ": the printed settings do not read back: " << failure.what()
                      << "\n"
                      << printed;
        // Without settings read back there is nothing to compare.
        return;
    }
    // Both records are composed with the same total, because with auto it goes into the record.
    // Comparing them byte for byte covers every value that reaches the installer and not just the
    // one the rule is about.
    InstallerSettings first = compose_settings(settings, 1234567);
    InstallerSettings second = compose_settings(again, 1234567);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0) << what << "\n" << printed;
}

TEST(SettingsRules, EveryRuleAtItsEdges) {
    for (const Rule& rule : rules()) {
        std::string line = rule.key + " = " + rule.value;
        std::string what = line + (rule.boot_files ? " (boot files)" : " (no boot files)");
        // One line of a valid file is replaced, so the line number of an error follows from the
        // key alone.
        std::string text = with_line(rule.key, line, base_file(rule.boot_files));
        // rfind with position 0 can match only at the very start, so this asks whether gives
        // begins with "!".
        if (rule.gives.rfind("!", 0) == 0) {
            // For the key floppy_label and "!is empty" the message wanted is "f:10: floppy_label:
            // is empty".
            std::string want = "f:" + std::to_string(line_of_key(rule.key)) + ": " + rule.key +
                               ": " + rule.gives.substr(1);
            try {
                parse_settings(text, "f");
                ADD_FAILURE() << what << ": accepted";
            } catch (const Failure& failure) {
                // The whole message must be equal, so a second error caused by the same line would
                // fail the case as well.
                EXPECT_EQ(std::string(failure.what()), want) << what;
            }
            continue;
        }
        try {
            Settings settings = parse_settings(text, "f");
            // The value is checked before the round trip, so a wrong reading is reported as such
            // and not as a fault of the printing.
            EXPECT_EQ(value_of(settings, rule.key), rule.gives) << what;
            expect_round_trip(settings, what);
        } catch (const Failure& failure) {
            // Also catches a Failure thrown while the round trip composes the records, and lets
            // the remaining rules run.
            ADD_FAILURE() << what << ": " << failure.what();
        }
    }
}

// Whole files: their form, and every error of a file in one run.
TEST(SettingsRules, WholeFiles) {
    std::string base = base_file(true);
    std::string crlf;
    // The same file with DOS line ends. The carriage return must not become part of a value, or
    // titles and switches such as yes would not be recognised.
    for (char c : base)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The accepted files differ in form alone: DOS line ends, a UTF-8 byte order mark, comments
    // and blank lines ahead of the first key. The refused ones show how errors are gathered: one
    // per line of text, in the order of the file, with the missing keys after them. A misspelt key
    // therefore gives two errors, one for the unknown name and one for the key that is now absent.
    // Control characters in a key are printed as escapes, so a message cannot send commands to the
    // terminal.
    struct Case {
        std::string text;
        std::string gives; // the title, or after "!" the whole error
    } const cases[] = {
        {base, "Star Miner Setup 2.0"},
        {crlf, "Star Miner Setup 2.0"},
        {"\xEF\xBB\xBF" + base, "Star Miner Setup 2.0"},
        {"# a comment\n\n   # an indented one\n\t\n" + base, "Star Miner Setup 2.0"},
        {with_line("title", "titel = Star Miner", base),
         "!f:1: unknown key 'titel'; did you mean 'title'?\nf: no line for the key title"},
        {with_line("title", "colour = blue", base),
         "!f:1: unknown key 'colour'\nf: no line for the key title"},
        {with_line("title", "\x1B[2J = x", base),
         "!f:1: unknown key '\\x1B[2J'\nf: no line for the key title"},
        {with_line("game", "game Star Miner", base),
         "!f:2: not a line of the form key = value: 'game Star Miner'\nf: no line for the key "
         "game"},
        {with_line("music", "music = yes\ntitle = Again", base),
         "!f:12: title: given twice (first on line 1)"},
        {with_line("music", "# no music", base), "!f: no line for the key music"},
        {with_line("game", "game = " + std::string(41, 'G'),
                   with_line("music", "music = loud",
                             with_line("default_path", "default_path = C:\\MINER", base))),
         "!f:2: game: is 41 characters long, at most 40 fit the installer's texts\n"
         "f:3: default_path: does not end in a backslash\n"
         "f:11: music: takes yes or no (not 'loud')"},
    };
    for (const Case& c : cases) {
        if (c.gives.rfind("!", 0) == 0) {
            try {
                parse_settings(c.text, "f");
                ADD_FAILURE() << "accepted:\n" << c.text;
            } catch (const Failure& failure) {
                EXPECT_EQ(std::string(failure.what()), c.gives.substr(1)) << c.text;
            }
            continue;
        }
        // The title stands on the first key line, so it is the value that a byte order mark or a
        // comment before it would spoil.
        EXPECT_EQ(parse_settings(c.text, "f").title, c.gives) << c.text;
    }
}

// The free space the installer would ask for: more than DOS ever reports
// is warned about, and so is less than the files need.
TEST(SettingsRules, RequiredBytesWarning) {
    struct Case {
        // With automatic set, the total takes the place of the required figure, which is why those
        // cases leave required at 0 and still get a warning that names the total.
        bool automatic;
        uint32_t required;
        // Wider than required, since the sizes of many files can add up to more than 32 bits hold.
        uint64_t total;
        const char* says; // empty: no warning
    } const cases[] = {
        {true, 0, 2147450880, ""},
        {true, 0, 2147450881,
         "required_bytes is 2147450881, more than DOS reports free on any drive (at most "
         "2147450880 bytes through int 21h function 36h): the installer would turn every DOS "
         "drive down"},
        {false, 2147450880, 1000, ""},
        {false, 4294967295u, 1000,
         "required_bytes is 4294967295, more than DOS reports free on any drive (at most "
         "2147450880 bytes through int 21h function 36h): the installer would turn every DOS "
         "drive down"},
        {false, 999, 1000, "required_bytes is 999, but the files add up to 1000 bytes"},
        {false, 1000, 1000, ""},
    };
    for (const Case& c : cases) {
        Settings s;
        s.required_auto = c.automatic;
        s.required_bytes = c.required;
        // The limits are tried from both sides: 2147450880 passes and one byte more is warned
        // about, and 1000 required for 1000 bytes of files passes while 999 does not.
        EXPECT_EQ(required_bytes_warning(s, c.total), c.says) << c.required << " " << c.total;
    }
}

// Settings and list files that are no regular files, or far too large, are
// refused before anything is read from them.
TEST(SettingsCli, InputsThatAreNoFilesAreRefusedAtOnce) {
    fs::path root = scratch_dir();
    write_bytes(root / "game" / "A.DAT", Bytes(10, 1));
    // Nothing ever writes to this pipe. Opening it for reading in the usual way would block, so a
    // tool that did not look at the file's type first would hang here instead of failing.
    fs::path fifo = root / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string huge = quote(root / "huge.txt");
    write_bytes(root / "huge.txt", Bytes());
    // The empty file is extended to 1048577 bytes, one more than the limit, without any data being
    // written.
    ASSERT_EQ(truncate((root / "huge.txt").c_str(), (1 << 20) + 1), 0);
    // The start that all the cases share. They differ in the option, so settings, list and stub
    // files are each shown to be checked.
    std::string build = "build -o " + quote(root / "X.EXE") + " ";
    struct Case {
        std::string arguments;
        std::string says;
    } const cases[] = {
        {build + "--settings /dev/zero " + quote(root / "game"),
         "/dev/zero is not a regular file; a settings file is a file"},
        {build + "--settings " + quote(fifo) + " " + quote(root / "game"),
         "pipe is not a regular file; a settings file is a file"},
        {build + "--settings " + quote(root) + " " + quote(root / "game"),
         "is not a regular file; a settings file is a file"},
        {build + "--settings " + huge + " " + quote(root / "game"),
         "huge.txt is 1048577 bytes, more than a settings file holds (at most 1048576)"},
        {build + "--list /dev/zero " + quote(root / "game"),
         "/dev/zero is not a regular file; a list of entries is a file"},
        {build + "--stub /dev/zero " + quote(root / "game"),
         "/dev/zero is not a regular file; a stub is a file"},
        {build + "--stub " + quote(fifo) + " " + quote(root / "game"),
         "pipe is not a regular file; a stub is a file"},
    };
    for (const Case& c : cases) {
        Outcome r = pack_tool(c.arguments);
        EXPECT_EQ(r.exit_code, 1) << c.arguments << ": " << r.output;
        // The message is sought in stderr alone, so a refusal printed on stdout would not count.
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << c.arguments << ": " << r.errors;
    }
    // All the cases name the same output file, and none may have created it before its input was
    // refused.
    EXPECT_FALSE(fs::exists(root / "X.EXE"));
}

// An unknown command of the packer: the nearest known one.
TEST(SettingsCli, UnknownCommandsGetTheNearestOne) {
    // The suggestions cover a missing letter and swapped letters. Where nothing is near enough,
    // the text wanted ends in a line feed right after the name, which proves that no suggestion
    // follows.
    struct Case {
        const char* command;
        const char* says;
    } const cases[] = {
        {"setings", "unknown command 'setings'; did you mean 'settings'?"},
        {"biuld", "unknown command 'biuld'; did you mean 'build'?"},
        {"tset", "unknown command 'tset'; did you mean 'test'?"},
        {"frobnicate", "unknown command 'frobnicate'\n"},
        {"\x1B]0;x\x07", "unknown command '\\x1B]0;x\\x07'\n"},
    };
    for (const Case& c : cases) {
        // The single quotes hand the name to the tool unchanged, including the control characters
        // and the semicolon of the last case, which the shell would otherwise take as the end of
        // the command.
        Outcome r = pack_tool(std::string("'") + c.command + "' x");
        // An unknown command exits with 2, while the refused inputs in the tests above exit with
        // 1.
        EXPECT_EQ(r.exit_code, 2) << c.command;
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    }
}

} // namespace
