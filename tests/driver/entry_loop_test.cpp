// The entry loop over archives of stored entries: the list scrolls after
// nine entries, the closing text follows missing_count, and the installation
// completes whatever memory blocks DOS grants.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalogue/messages.h"
#include "driver/install_state.h"
#include "platform.h"
#include "installer_run.h"
#include "support/archive_builder.h"
#include "support/files.h"
#include "support/screen_probe.h"

namespace {

namespace fs = std::filesystem;
using probe::chars;
using probe::Page;

// A stored ("ZPLH0") entry; a wrong CRC makes the file fail its check.
void add_stored(std::vector<uint8_t>& archive, const std::string& name, const std::string& data,
                bool wrong_crc = false) {
    archive_builder::Entry entry{name, archive_builder::Bytes(data.begin(), data.end()), '0'};
    if (wrong_crc) {
        entry.crc = archive_builder::crc16(entry.data) ^ 0x0101;
    }
    archive_builder::Bytes bytes = archive_builder::entry_bytes(entry);
    archive.insert(archive.end(), bytes.begin(), bytes.end());
}

std::string numbered(const char* stem, int n, const char* extension) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%02d%s", stem, n, extension);
    return text;
}

std::string contents_of(int n) {
    return "file number " + std::to_string(n) + "\r\n" +
           std::string(static_cast<size_t>(n) * 37, 'x');
}

class EntryLoop : public ::testing::Test {
  protected:
    probe::ScratchDir c{"loop-c"};
    probe::ScratchDir d{"loop-d"};
    probe::Session session;

    void SetUp() override {
        probe::start_machine(c, d);
        session.install();
    }

    int install(const std::vector<uint8_t>& archive) {
        std::vector<uint8_t> with_marker = archive;
        with_marker.push_back(0);
        probe::write_mz(d.path / "SETUP.EXE", 2, 100, with_marker);
        session.keys = {0x1C0D, 0x1C0D, 0x1C0D, 0x1C0D};
        return run_installer();
    }

    // The text of a list row, blanks at both ends removed.
    static std::string list_row(const Page& page, int row) {
        std::string text = chars(page, row, 16, 65);
        size_t first = text.find_first_not_of(' ');
        return first == std::string::npos
                   ? ""
                   : text.substr(first, text.find_last_not_of(' ') - first + 1);
    }
};

TEST_F(EntryLoop, TenthAndLaterEntriesAppearOnTheLastRow) {
    std::vector<uint8_t> archive;
    for (int n = 1; n <= 11; ++n) {
        add_stored(archive, numbered("FILE", n, ".TXT"), contents_of(n));
    }
    ASSERT_EQ(install(archive), 0) << chars(session.waits.back(), 20, 1, 80);
    for (int n = 1; n <= 11; ++n) {
        EXPECT_TRUE(read_file(c.path / "GAMES" / "OSTRIN2" / numbered("FILE", n, ".TXT")) ==
                    contents_of(n))
            << n;
    }
    Page end = probe::current_page();
    // Two scrolls: entries 3 to 11 on rows 8 to 16.
    for (int row = 8; row <= 16; ++row) {
        EXPECT_NE(list_row(end, row).find(numbered("FILE", row - 5, ".TXT")), std::string::npos)
            << "row " << row << ": " << list_row(end, row);
    }
    EXPECT_EQ(install_state.missing_count, 0);
    EXPECT_EQ(chars(end, 20, 20, 60), msg(MSG_DONE_TYPE_TO_PLAY));
    EXPECT_EQ(chars(end, 17, 16, 65), std::string(50, '\xCD')) << "no status word at the end";
}

// The overall figure against a total_bytes that is not the entries' sum
// (a record not made by the packer): it stops at 100 %, and a total of 0
// ends at 100 % too.
TEST_F(EntryLoop, OverallFigureNeverPassesAHundred) {
    std::vector<uint8_t> archive;
    uint32_t sum = 0;
    for (int n = 1; n <= 3; ++n) {
        add_stored(archive, numbered("PART", n, ".DAT"), contents_of(n * 50));
        sum += static_cast<uint32_t>(contents_of(n * 50).size());
    }
    struct Case {
        uint32_t total;
        const char* shown;
    } const cases[] = {
        {sum, "100%  Done"}, {sum - 1, "100%  Done"}, {1, "100%  Done"},
        {0, "100%  Done"},   {sum * 2, " 50%  Done"}, {sum * 4, " 25%  Done"},
    };
    for (const Case& k : cases) {
        SetUp();
        installer_settings.total_bytes = k.total;
        EXPECT_EQ(install(archive), 0) << k.total;
        EXPECT_EQ(chars(probe::current_page(), 5, 36, 45), k.shown) << k.total;
    }
}

TEST_F(EntryLoop, MissingFileChangesTheClosingText) {
    std::vector<uint8_t> archive;
    add_stored(archive, "GOOD.TXT", contents_of(1));
    add_stored(archive, "BAD.TXT", contents_of(2), true);
    ASSERT_EQ(install(archive), 0);
    EXPECT_EQ(install_state.missing_count, 1);
    EXPECT_FALSE(fs::exists(c.path / "GAMES" / "OSTRIN2" / "BAD.TXT"));
    Page end = probe::current_page();
    std::string closing = msg(MSG_MISSING_PRESS_SETUP);
    EXPECT_EQ(chars(end, 20, static_cast<int>((80 - closing.size()) / 2 + 1),
                    static_cast<int>((80 - closing.size()) / 2 + closing.size())),
              closing);
}

// A name DOS opens as a device, whatever its extension or directory, is a
// file the installer cannot create: "Not Extracted", counted missing, and
// nothing reaches the disk. Names that only begin with a device's are files.
TEST_F(EntryLoop, ANameDosTakesForADeviceIsNotExtracted) {
    const struct {
        const char* name;
        bool installed;
    } cases[] = {
        {"EMMXXXX0", false}, {"EMMXXXX0.DAT", false}, {"SUB\\EMMXXXX0", false},
        {"MSCD001", false},  {"CONFIG$", false},      {"XMSXXXX0.SYS", false},
        {"NUL.TXT", false},  {"CONFIG.SYS", true},    {"COM10.DAT", true},
        {"NULLS", true},     {"AUXILIAR.TXT", true},  {"SUB\\EMMXXXX1", true},
    };
    for (const auto& e : cases) {
        SetUp();
        std::vector<uint8_t> archive;
        add_stored(archive, e.name, contents_of(1));
        add_stored(archive, "AFTER.TXT", contents_of(2));
        ASSERT_EQ(install(archive), 0) << e.name;
        std::string host_name = e.name;
        std::replace(host_name.begin(), host_name.end(), '\\', '/');
        EXPECT_EQ(fs::exists(c.path / "GAMES" / "OSTRIN2" / host_name), e.installed) << e.name;
        EXPECT_EQ(install_state.missing_count, e.installed ? 0 : 1) << e.name;
        EXPECT_EQ(read_file(c.path / "GAMES" / "OSTRIN2" / "AFTER.TXT"), contents_of(2)) << e.name;
        std::string row = list_row(probe::current_page(), 8);
        EXPECT_EQ(row.find(msg(MSG_NOT_EXTRACTED)) != std::string::npos, !e.installed)
            << e.name << ": " << row;
    }
}

TEST_F(EntryLoop, CompletesWithTwoOneOrNoMemoryBlocks) {
    std::vector<uint8_t> archive;
    for (int n = 1; n <= 3; ++n) {
        add_stored(archive, numbered("PART", n, ".DAT"), contents_of(n * 50));
    }
    for (int blocks : {2, 1, 0}) {
        SetUp();
        host::set_blocks_available(blocks);
        EXPECT_EQ(install(archive), 0) << blocks;
        for (int n = 1; n <= 3; ++n) {
            EXPECT_TRUE(read_file(c.path / "GAMES" / "OSTRIN2" / numbered("PART", n, ".DAT")) ==
                        contents_of(n * 50))
                << blocks << " blocks, part " << n;
        }
    }
}

} // namespace
