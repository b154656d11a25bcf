// The boot-floppy files, byte for byte, and what happens when they cannot
// be written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/boot_files.h"
#include "driver/install_state.h"
#include "host_machine.h"
#include "support/files.h"
#include "ui/screen.h"

namespace fs = std::filesystem;

namespace {

// MAKEBOOT.BAT as the user gets it, with the directory line to fill in.
std::string makeboot_for(const std::string& cd_line) {
    // The 0xFF byte gives echo an argument that shows as a blank: in DOS a bare "@echo" would
    // print whether echo is on or off instead of an empty line.
    const std::string blank = std::string("@echo \xFF") + "\r\n";
    // The number of entries matters beyond the text: AFullDiskGivesOneBoxPerShortLine counts on
    // these 23 lines, so adding or dropping one changes its sum too.
    std::vector<std::string> lines = {
        "@echo MAKEBOOT - Make a bootable floppy disk for Ostrin 2(TM)\r\n",
        "@echo Ostrin 2 (C) Copyright 1996 Brimcot Technologies\r\n",
        blank,
        "@echo Making bootable floppy now....\r\n",
        blank,
        "@echo When asked if you wish to format another, hit 'n'.\r\n",
        blank,
        "@format a: /s /v:BRIMCOT\r\n",
        cd_line,
        "@echo Please wait....\r\n",
        "@copy CONFIG.QZI a:config.sys>nul\r\n",
        "@copy AUTOEXEC.QZI a:autoexec.bat>nul\r\n",
        blank,
        "@echo Finished making your bootable floppy.\r\n",
        blank,
        "@echo To run the game, leave this floppy in the drive and re-start your computer.\r\n",
        blank,
        "@echo To re-start your computer from DOS, press the Ctrl-Alt-Del keys at the\r\n",
        "@echo same time.\r\n",
        blank,
        "@echo Or, to re-start your computer from Windows 95, in Windows hit the 'Start'\r\n",
        "@echo button and choose 'Shut Down...', then select 'Restart the computer' and\r\n",
        "@echo hit the 'Yes' button.\r\n",
    };
    std::string all;
    for (const std::string& text : lines) {
        all += text;
    }
    return all;
}

// Taken before the first test runs, because one test overwrites fields of the global settings and
// TearDown has to put them back for the tests after it.
const InstallerSettings built_in_settings = installer_settings;

// Gives each test a drive C that is a fresh host directory holding only GAMES\OSTRIN2. Every wait
// for a key is answered with Enter, so a box never blocks a test, and the number of entries in
// screens_at_wait is the number of waits.
class BootFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fresh_test_directory("boot_files_");
        fs::create_directories(root / "GAMES" / "OSTRIN2");
        host::reset_machine();
        host::map_drive('C', root.string());
        host::set_current_drive('C');
        init_video();
        // The lambda keeps a pointer to this fixture, so it may be called only while the fixture
        // lives; the next SetUp installs one of its own. The screen is copied before the key is
        // handed over, while the box still stands there.
        host::set_key_source([this](uint16_t& key) {
            screens_at_wait.push_back(host::screen_text());
            key = 0x1C0D;
            return true;
        });
    }
    void TearDown() override {
        installer_settings = built_in_settings;
        fs::remove_all(root);
    }

    // Makes a small file, and the directories above it, for the driver search to find. The tests
    // look only at which path ends up in CONFIG.QZI, so the contents do not matter.
    void touch(const fs::path& relative) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "driver";
    }

    fs::path root;
    std::vector<std::string> screens_at_wait;
};

TEST_F(BootFiles, NoDriverFoundNamesTheFirstCandidates) {
    write_boot_files("C:\\GAMES\\OSTRIN2\\");
    const fs::path dir = root / "GAMES" / "OSTRIN2";
    const std::string config = read_file(dir / "CONFIG.QZI");
    EXPECT_EQ(config, "DEVICE=C:\\WINDOWS\\HIMEM.SYS\r\n"
                      "DEVICE=C:\\WINDOWS\\EMM386.EXE RAM\r\n"
                      "DOS=UMB,HIGH");
    // 29 bytes for the HIMEM.SYS line, 34 for the EMM386.EXE line and 12 for the last, which has
    // no line end. Other tests use this 75 as the sign of a complete file with the default
    // drivers.
    EXPECT_EQ(config.size(), 75u);
    EXPECT_EQ(read_file(dir / "AUTOEXEC.QZI"), "@C:\r\n"
                                               "@cd C:\\GAMES\\OSTRIN2\r\n"
                                               "@C:\\GAMES\\OSTRIN2\\ZQ2.BAT\r\n");
    EXPECT_EQ(read_file(dir / "MAKEBOOT.BAT"), makeboot_for("@cd C:\\GAMES\\OSTRIN2\r\n"));
    EXPECT_TRUE(screens_at_wait.empty());
}

TEST_F(BootFiles, RootOfTheDrive) {
    // The cd line loses the final backslash even here, giving "C:", while the launcher's line
    // keeps it, giving "C:\ZQ2.BAT".
    write_boot_files("C:\\");
    EXPECT_EQ(read_file(root / "AUTOEXEC.QZI"), "@C:\r\n@cd C:\r\n@C:\\ZQ2.BAT\r\n");
    EXPECT_EQ(read_file(root / "MAKEBOOT.BAT"), makeboot_for("@cd C:\r\n"));
}

TEST_F(BootFiles, TheLongestInstallPathStillNamesTheFilesInFull) {
    // 68 characters, the most the path can hold: "C:\" and seven levels
    // of eight letters, then "B\"; the full names are then 80 characters.
    std::string dir = "C:\\";
    fs::path host_dir = root;
    // The DOS name and the host directory grow in step, so that both mean the same place: 3 + 7 *
    // 9 + 2 = 68 characters.
    for (int level = 0; level < 7; ++level) {
        dir += "AAAAAAAA\\";
        host_dir /= "AAAAAAAA";
    }
    dir += "B\\";
    host_dir /= "B";
    ASSERT_EQ(dir.size(), 68u);
    fs::create_directories(host_dir);
    write_boot_files(dir.c_str());
    EXPECT_TRUE(screens_at_wait.empty());
    // The first 67 characters leave out just the final backslash, as in the cd lines of the
    // shorter paths.
    const std::string cd_line = "@cd " + dir.substr(0, 67) + "\r\n";
    EXPECT_EQ(read_file(host_dir / "CONFIG.QZI").size(), 75u);
    EXPECT_EQ(read_file(host_dir / "AUTOEXEC.QZI"),
              "@C:\r\n" + cd_line + "@" + dir + "ZQ2.BAT\r\n");
    EXPECT_EQ(read_file(host_dir / "MAKEBOOT.BAT"), makeboot_for(cd_line));

    // Another game's launcher of twelve characters: AUTOEXEC.QZI's last line
    // is then 83 characters long, and MAKEBOOT.BAT names that game.
    std::strcpy(installer_settings.boot_launcher, "MINERGAM.EXE");
    std::strcpy(installer_settings.makeboot_title,
                "@echo MAKEBOOT - Make a bootable floppy disk for Star Miner(R)\r\n");
    std::strcpy(installer_settings.makeboot_format, "@format a: /s /v:STARMINER\r\n");
    // Writes into the same directory again, so the files of the first call must be replaced as
    // well as named after the other game.
    write_boot_files(dir.c_str());
    EXPECT_EQ(read_file(host_dir / "AUTOEXEC.QZI"),
              "@C:\r\n" + cd_line + "@" + dir + "MINERGAM.EXE\r\n");
    std::string makeboot = read_file(host_dir / "MAKEBOOT.BAT");
    // The title line is 64 characters with its line end, and the 5 of "@echo" make 69: the next
    // line must follow directly, with nothing left over from a longer title.
    EXPECT_EQ(makeboot.substr(0, 69),
              "@echo MAKEBOOT - Make a bootable floppy disk for Star Miner(R)\r\n@echo");
    // Another game's floppy gets its own label.
    EXPECT_NE(makeboot.find("\r\n@format a: /s /v:STARMINER\r\n@cd "), std::string::npos);
    EXPECT_EQ(makeboot.find("BRIMCOT"), std::string::npos);
}

TEST_F(BootFiles, TheFirstDriverThatOpensIsChosen) {
    touch("DOS/HIMEM.SYS");
    touch("WIN95/EMM386.EXE");
    touch("DOS/EMM386.EXE"); // later in the list than WIN95
    write_boot_files("C:\\GAMES\\OSTRIN2\\");
    EXPECT_EQ(read_file(root / "GAMES" / "OSTRIN2" / "CONFIG.QZI"),
              "DEVICE=C:\\DOS\\HIMEM.SYS\r\n"
              "DEVICE=C:\\WIN95\\EMM386.EXE RAM\r\n"
              "DOS=UMB,HIGH");
}

TEST_F(BootFiles, ExistingFilesAreReplaced) {
    // The old file is far longer than the new one, so a write that did not truncate it would leave
    // the size at 500 instead of 75.
    std::ofstream(root / "GAMES" / "OSTRIN2" / "CONFIG.QZI") << std::string(500, 'x');
    write_boot_files("C:\\GAMES\\OSTRIN2\\");
    EXPECT_EQ(read_file(root / "GAMES" / "OSTRIN2" / "CONFIG.QZI").size(), 75u);
}

TEST_F(BootFiles, AFullDiskGivesOneBoxPerShortLine) {
    // Room for CONFIG.QZI's first line and part of its second.
    host::set_disk_budget('C', 40);
    // The first line takes 29 of the 40 bytes, which leaves 11 for the second line's 34. From
    // there on nothing fits, yet the writing goes on through all three files, with a box for each
    // line.
    write_boot_files("C:\\GAMES\\OSTRIN2\\");
    // CONFIG.QZI: lines 2 and 3; AUTOEXEC.QZI: 3 lines; MAKEBOOT.BAT: 23.
    ASSERT_EQ(screens_at_wait.size(), 2u + 3u + 23u);
    for (const std::string& screen : screens_at_wait) {
        EXPECT_NE(screen.find("Can't write on disk."), std::string::npos);
    }
    // The part of the second line that fitted stays on the disk: 29 + 11 bytes.
    EXPECT_EQ(read_file(root / "GAMES" / "OSTRIN2" / "CONFIG.QZI").size(), 40u);
}

TEST_F(BootFiles, AFileThatCannotBeCreatedIsSkipped) {
    // A directory of the same name makes creating the file fail. One box then stands for the whole
    // file, not one for each of its three lines, and MAKEBOOT.BAT is still written after it.
    fs::create_directories(root / "GAMES" / "OSTRIN2" / "AUTOEXEC.QZI");
    write_boot_files("C:\\GAMES\\OSTRIN2\\");
    ASSERT_EQ(screens_at_wait.size(), 1u);
    EXPECT_NE(screens_at_wait[0].find("Can't write on disk."), std::string::npos);
    EXPECT_EQ(read_file(root / "GAMES" / "OSTRIN2" / "CONFIG.QZI").size(), 75u);
    EXPECT_EQ(read_file(root / "GAMES" / "OSTRIN2" / "MAKEBOOT.BAT"),
              makeboot_for("@cd C:\\GAMES\\OSTRIN2\r\n"));
}

TEST_F(BootFiles, NoMakebootMeansNothingMoreIsWritten) {
    fs::create_directories(root / "GAMES" / "OSTRIN2" / "MAKEBOOT.BAT");
    write_boot_files("C:\\GAMES\\OSTRIN2\\");
    // A single box again: had the lines been tried without a file, there would be up to 23.
    EXPECT_EQ(screens_at_wait.size(), 1u);
    EXPECT_TRUE(fs::is_directory(root / "GAMES" / "OSTRIN2" / "MAKEBOOT.BAT"));
}

} // namespace
