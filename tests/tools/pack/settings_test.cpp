// The installer's settings: the record the packer composes, settings files
// and the errors they get, and `settings` and `build --settings` on the
// command line.
#include "archive_format.h"
#include "pack_test_support.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pack;
using namespace pack_test;

namespace {

Settings demo_settings() {
    Settings s;
    s.title = "Ostrin 2 Installation Program V1.30";
    s.game = "Ostrin 2";
    s.default_path = "C:\\GAMES\\OSTRIN2\\";
    s.launcher = "ZQ2";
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
    EXPECT_EQ(std::memcmp(&composed, &installer_settings, sizeof composed), 0);
    expect_same(decompose_settings(installer_settings), demo_settings());
}

TEST(Settings, OtherGameComposesAndReadsBack) {
    Settings other = parse_settings(OTHER_GAME, "other.txt");
    EXPECT_EQ(other.copyright, "  (C) 1997 Nobody Games \xCD caf\x82"); // code page 437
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
    EXPECT_STREQ(record.makeboot_title,
                 "@echo MAKEBOOT - Make a bootable floppy disk for Star Miner(R)\r\n");
    EXPECT_STREQ(record.makeboot_format, "@format a: /s /v:STARMINER\r\n");
    EXPECT_EQ(std::strlen(record.copyright_line), 80u);
    EXPECT_EQ(record.flags, 0);
    EXPECT_EQ(record.total_bytes, 1234567u);
    expect_same(decompose_settings(record), other);
    // The printed form reads back to the same values.
    expect_same(parse_settings(format_settings(other, 1234567), "printed"), other);

    other.required_auto = true;
    record = compose_settings(other, 1234567);
    EXPECT_EQ(record.required_bytes, 1234567u);
    EXPECT_STREQ(record.no_space, "Not enough free space on this disk!\nStar Miner requires "
                                  "1234567 bytes");
}

// The text with the line of key replaced.
std::string with_line(const std::string& key, const std::string& line,
                      std::string text = OTHER_GAME) {
    size_t at = text.find(key + " = ");
    size_t end = text.find('\n', at);
    return text.substr(0, at) + line + text.substr(end);
}

TEST(Settings, BadFilesAreRefusedWithKeyAndLine) {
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
            ADD_FAILURE() << "accepted:\n" << c.text;
        } catch (const Failure& failure) {
            EXPECT_NE(std::string(failure.what()).find(c.says), std::string::npos)
                << failure.what() << "\nwanted: " << c.says;
        }
    }
}

// A path of 67 characters is the longest the prompt takes.
TEST(Settings, PathOfSixtySevenCharacters) {
    std::string path = "C:\\ABCDEF\\ABCDEFGH.XY\\";
    for (int part = 0; part < 5; ++part)
        path += "ABCDEFGH\\";
    ASSERT_EQ(path.size(), 67u);
    EXPECT_EQ(parse_settings(with_line("default_path", "default_path = " + path), "f").default_path,
              path);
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
    EXPECT_NE(printed.output.find("\nrequired_bytes = auto\n"), std::string::npos);
    write_text(root / "demo.txt", printed.output);
    Outcome built =
        pack_tool("build -o " + quote(root / "DEMO.EXE") + " --settings " +
                  quote(root / "demo.txt") + " --list " DEMO_DIR "/ORDER.TXT " DEMO_DIR "/game");
    ASSERT_EQ(built.exit_code, 0) << built.output;
    EXPECT_EQ(read_bytes(root / "DEMO.EXE"), read_bytes(DEMO_DIR "/SETUP.EXE"));

    write_bytes(root / "game" / "MINER.DAT", random_bytes(3000, 7));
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
    EXPECT_EQ(read_bytes(root / "AGAIN.EXE"), read_bytes(root / "MINER.EXE"));
}

TEST(SettingsCli, RefusalsNameTheProblem) {
    fs::path root = scratch_dir();
    write_bytes(root / "game" / "A.DAT", Bytes(10, 1));
    // A stub without a settings record: the minimal one with its record cut off.
    Bytes bare = minimal_stub();
    bare.resize(bare.size() - sizeof(InstallerSettings));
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
    for (const char* command : {"test ", "settings "}) {
        Outcome r = pack_tool(command + quote(root / "GOOD.EXE"));
        EXPECT_EQ(r.exit_code, 0) << command << r.output;
        EXPECT_EQ(r.output.find("total_bytes is"), std::string::npos) << r.output;
    }
    Bytes exe = read_bytes(root / "GOOD.EXE");
    size_t record = *find_settings(exe, load_image_end(exe));
    for (uint32_t total : {0u, 1u, 3499u, 3501u}) {
        Bytes bad = exe;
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
