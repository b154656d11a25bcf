// The catalogue: every slot's length, the lists walked to their empty slot,
// the batch-file lines and the full-width copyright row.
#include <gtest/gtest.h>

#include <cstring>

#include "catalogue/messages.h"
#include "driver/install_state.h"

namespace {

// Length of every slot in order; -1 marks an empty slot. Slots 67-89 (the
// batch-file lines) are checked by their shape below.
const int kSlotLengths[67] = {
    20, 18, 18, 16, -1, 21, 19, 19, 17, -1,             // 0-9
    17, 12, 35, 80, 41, 25, 45, 12, 54, 49,             // 10-19
    41, 68, 28, 30, 24, 29, 46, 7,  25, 30,             // 20-29
    47, 22, 2,  13, 14, 15, 37, 47, 31, 25,             // 30-39
    25, 21, 20, 21, 23, 45, 7,  9,  7,  8,              // 40-49
    29, 24, 13, 18, 15, 20, 22, 10, 18, 16, 26, 17, 16, // 50-62
    15, 8,  8,  19,                                     // 63-66
};

// An empty slot is a null pointer, not an empty string, so the two cases need different checks.
// For example, slot 4 has -1 in the table and must give null, while slot 3 must give a text of 16
// bytes.
TEST(Catalogue, EverySlotHasItsLength) {
    for (uint16_t slot = 0; slot < 67; ++slot) {
        const char* text = msg(slot);
        if (kSlotLengths[slot] < 0) {
            EXPECT_EQ(text, nullptr) << "slot " << slot;
        } else {
            // Fatal rather than EXPECT, because strlen below would read through a null pointer.
            ASSERT_NE(text, nullptr) << "slot " << slot;
            EXPECT_EQ(std::strlen(text), static_cast<size_t>(kSlotLengths[slot]))
                << "slot " << slot << ": \"" << text << "\"";
        }
    }
}

// Copies the texts from a starting slot up to, but not including, the first null one. A null first
// slot gives an empty vector. A list that lost its null terminator would run on into the slots
// after it, so the callers' exact comparisons also catch a missing end.
std::vector<std::string> walk(uint16_t first) {
    std::vector<std::string> lines;
    for (uint16_t slot = first; msg(slot) != nullptr; ++slot) {
        lines.emplace_back(msg(slot));
    }
    return lines;
}

TEST(Catalogue, DriverListsEndAtTheirEmptySlot) {
    EXPECT_EQ(walk(HIMEM_CANDIDATES),
              (std::vector<std::string>{"C:\\WINDOWS\\HIMEM.SYS", "C:\\WIN95\\HIMEM.SYS",
                                        "C:\\WIN31\\HIMEM.SYS", "C:\\DOS\\HIMEM.SYS"}));
    EXPECT_EQ(walk(EMM386_CANDIDATES),
              (std::vector<std::string>{"C:\\WINDOWS\\EMM386.EXE", "C:\\WIN95\\EMM386.EXE",
                                        "C:\\WIN31\\EMM386.EXE", "C:\\DOS\\EMM386.EXE"}));
}

TEST(Catalogue, MakebootLinesAreTwentyThreeLinesEndingAtSlot90) {
    std::vector<std::string> lines = walk(MAKEBOOT_LINES);
    // The fixed indexes further down, up to 78 - 67 = 11, rely on this count. It also ties the
    // list to its end: 67 + 23 = 90, the null slot checked next.
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(msg(90), nullptr);
    // A bare echo makes DOS report whether echo is on or off. The byte 0xFF shows as a blank in
    // code page 437, so the line prints as empty.
    const std::string blank_echo = "@echo \xFF\r\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        uint16_t slot = static_cast<uint16_t>(MAKEBOOT_LINES + i);
        const std::string& line = lines[i];
        bool blank = slot == 69 || slot == 71 || slot == 73 || slot == 79 || slot == 81 ||
                     slot == 83 || slot == 86;
        // This slot must be an empty string and not null: a null would end the walk after the 8
        // lines of slots 67-74.
        if (slot == 75) {
            EXPECT_EQ(line, "") << "the composed line's place";
        } else if (blank) {
            EXPECT_EQ(line, blank_echo) << "slot " << slot;
        } else {
            // Three bytes are the least for '@' plus CR LF, and the check keeps size() - 2 from
            // wrapping below zero.
            ASSERT_GE(line.size(), 3u) << "slot " << slot;
            EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << "slot " << slot;
            EXPECT_EQ(line[0], '@') << "slot " << slot;
            // The first newline found must be the last byte, so a slot can't hold two batch lines.
            EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, slot " << slot;
        }
    }
    EXPECT_EQ(lines[74 - 67], "@format a: /s /v:BRIMCOT\r\n");
    EXPECT_EQ(lines[77 - 67], "@copy CONFIG.QZI a:config.sys>nul\r\n");
    EXPECT_EQ(lines[78 - 67], "@copy AUTOEXEC.QZI a:autoexec.bat>nul\r\n");
    EXPECT_EQ(lines[68 - 67].substr(0, 6), "@echo ");
}

TEST(Catalogue, CopyrightRowFillsTheScreenWidth) {
    const char* row = msg(MSG_COPYRIGHT_LINE);
    ASSERT_EQ(std::strlen(row), 80u);
    for (int column = 1; column <= 80; ++column) {
        bool rule = column == 1 || column == 61 || column == 80;
        // The cast matters where char is signed: 0xB3 would then be negative and never compare
        // equal. Comparing with rule also fails on a bar in any other column.
        EXPECT_EQ(static_cast<uint8_t>(row[column - 1]) == 0xB3, rule) << "column " << column;
    }
    // The notice in columns 2-60 reappears in the batch file's second line.
    std::string notice(row + 1, 59);
    // The trailing spaces go first; on an all-blank notice npos + 1 wraps to 0 and the string is
    // simply emptied.
    notice.erase(notice.find_last_not_of(' ') + 1);
    notice.erase(0, notice.find_first_not_of(' '));
    EXPECT_EQ(std::string(msg(68)), "@echo " + notice + "\r\n");
}

TEST(Catalogue, NoSpaceTextCarriesTheRequiredBytes) {
    EXPECT_NE(std::strstr(msg(MSG_NO_SPACE), "15101013"), nullptr);
    // The figure is written out in the message, so the constant and the text have to change
    // together.
    EXPECT_EQ(REQUIRED_BYTES, 15101013u);
}

TEST(Catalogue, CriticalErrorTextsCountFromTheMakersRow) {
    // The text for DOS critical error code n sits at MSG_CONTACT_MAKER + 1 + n. Checking codes 0,
    // 2 and 15 shows up a slot inserted or dropped between them.
    EXPECT_STREQ(msg(MSG_CONTACT_MAKER + 1 + 0), "Disk is write protected.");
    EXPECT_STREQ(msg(MSG_CONTACT_MAKER + 1 + 2), "Drive is not ready");
    EXPECT_STREQ(msg(MSG_CONTACT_MAKER + 1 + 15), "Invalid disk change");
}

} // namespace
