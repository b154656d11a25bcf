// The entry loop over archives of stored entries: the list scrolls after
// nine entries, the closing text follows missing_count, and the installation
// completes whatever memory blocks DOS grants.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalogue/messages.h"
#include "driver/install_state.h"
#include "platform.h"
#include "installer_run.h"
#include "support/screen_probe.h"

namespace {

namespace fs = std::filesystem;
using probe::chars;
using probe::Page;

uint16_t crc16_arc(const std::string& bytes) {
    uint16_t crc = 0;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>(crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1);
        }
    }
    return crc;
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// A stored ("ZPLH0") entry; a wrong CRC makes the file fail its check.
void add_stored(std::vector<uint8_t>& archive, const std::string& name, const std::string& data,
                bool wrong_crc = false) {
    std::vector<uint8_t> header = {'Z', 'P', 'L', 'H', '0'};
    put32(header, static_cast<uint32_t>(data.size()));
    put32(header, static_cast<uint32_t>(data.size()));
    uint16_t crc = static_cast<uint16_t>(crc16_arc(data) ^ (wrong_crc ? 0x0101 : 0));
    header.push_back(static_cast<uint8_t>(crc));
    header.push_back(static_cast<uint8_t>(crc >> 8));
    header.push_back(0);
    header.push_back(0);
    header.push_back(static_cast<uint8_t>(name.size()));
    header.insert(header.end(), name.begin(), name.end());
    uint8_t sum = 0;
    for (uint8_t byte : header) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    archive.push_back(static_cast<uint8_t>(header.size()));
    archive.push_back(sum);
    archive.insert(archive.end(), header.begin(), header.end());
    archive.insert(archive.end(), data.begin(), data.end());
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

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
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
    EXPECT_EQ(chars(end, 20, 20, 60), msg(MSG_DONE_TYPE_TO_PLAY, 0));
    EXPECT_EQ(chars(end, 17, 16, 65), std::string(50, '\xCD')) << "no status word at the end";
}

TEST_F(EntryLoop, MissingFileChangesTheClosingText) {
    std::vector<uint8_t> archive;
    add_stored(archive, "GOOD.TXT", contents_of(1));
    add_stored(archive, "BAD.TXT", contents_of(2), true);
    ASSERT_EQ(install(archive), 0);
    EXPECT_EQ(install_state.missing_count, 1);
    EXPECT_FALSE(fs::exists(c.path / "GAMES" / "OSTRIN2" / "BAD.TXT"));
    Page end = probe::current_page();
    std::string closing = msg(MSG_MISSING_PRESS_SETUP, 0);
    EXPECT_EQ(chars(end, 20, static_cast<int>((80 - closing.size()) / 2 + 1),
                    static_cast<int>((80 - closing.size()) / 2 + closing.size())),
              closing);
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
