// Reading key scripts.
#include <gtest/gtest.h>

#include "key_script.h"

namespace {

using keyscript::Item;
using keyscript::ItemKind;

// A refused script is reported with the parser's own message, but the items are still returned;
// callers that index them check the size first.
std::vector<Item> parsed(const std::string& text) {
    std::vector<Item> items;
    std::string error;
    EXPECT_TRUE(keyscript::parse(text, items, error)) << error;
    return items;
}

// A key code has the scan code in its high byte and the character in its low byte, as BIOS
// keyboard calls return it: Enter is 1Ch and 0Dh. Keys that type no character, such as Home or F1,
// have a low byte of 0.
TEST(KeyScript, LinesGiveBiosKeyCodes) {
    struct Case {
        const char* line;
        std::vector<uint16_t> keys;
    };
    // "a" and "A" share scan code 1Eh and differ in the character alone. A hex number is taken as
    // the whole code, so 0x48 has no scan code. Blanks around a key name are dropped, but after
    // "text:" they are keys: "text:x " ends in 0x3920.
    const Case cases[] = {
        {"Enter", {0x1C0D}},
        {"esc", {0x011B}},
        {"Backspace", {0x0E08}},
        {"Tab", {0x0F09}},
        {"Home", {0x4700}},
        {"End", {0x4F00}},
        {"Left", {0x4B00}},
        {"Right", {0x4D00}},
        {"Up", {0x4800}},
        {"Down", {0x5000}},
        {"Ins", {0x5200}},
        {"Del", {0x5300}},
        {"Ctrl-Y", {0x1519}},
        {"F1", {0x3B00}},
        {"F10", {0x4400}},
        {"Space", {0x3920}},
        {"a", {0x1E61}},
        {"A", {0x1E41}},
        {"\\", {0x2B5C}},
        {":", {0x273A}},
        {"!", {0x0221}},
        {"0x1C0D", {0x1C0D}},
        {"0x48", {0x0048}},
        {"  Enter  # accept", {0x1C0D}},
        {"text:C:\\A b", {0x2E43, 0x273A, 0x2B5C, 0x1E41, 0x3920, 0x3062}},
        {"text:x ", {0x2D78, 0x3920}},
        {"# a comment", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> keys;
        // A comment or an empty line gives no items, so the loop is skipped and keys stays empty,
        // as those cases expect.
        for (const Item& item : parsed(c.line)) {
            EXPECT_EQ(item.kind, ItemKind::KEY);
            keys.push_back(item.key);
        }
        EXPECT_EQ(keys, c.keys) << c.line;
    }
}

TEST(KeyScript, EventsNameDrivesCodesAndCounts) {
    std::vector<Item> items = parsed("!insert a\n!eject B\n!protect C\n!unprotect C\n"
                                     "!fault A 2\n!fault A off\n!ticks 65536\nEnter\n");
    // Stops the test on a wrong count, since the lines below index up to items[7].
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0].kind, ItemKind::INSERT);
    // The script says "a": drive letters come back in upper case.
    EXPECT_EQ(items[0].drive, 'A');
    EXPECT_EQ(items[1].kind, ItemKind::EJECT);
    EXPECT_EQ(items[1].drive, 'B');
    EXPECT_EQ(items[2].kind, ItemKind::PROTECT);
    EXPECT_EQ(items[3].kind, ItemKind::UNPROTECT);
    EXPECT_EQ(items[4].kind, ItemKind::FAULT);
    EXPECT_EQ(items[4].value, 2u);
    // "off" has a kind of its own, as code 0 is a valid fault code.
    EXPECT_EQ(items[5].kind, ItemKind::FAULT_OFF);
    EXPECT_EQ(items[6].kind, ItemKind::TICKS);
    // One more than 16 bits hold, so a count cut to the width of a key code would come back as 0.
    EXPECT_EQ(items[6].value, 65536u);
    // Line numbers start at 1.
    EXPECT_EQ(items[7].line, 8);
}

// A disk changed for another: the directory is the rest of the line, blanks
// inside it kept, a comment after it dropped.
TEST(KeyScript, InsertTakesTheNewDisksDirectory) {
    std::vector<Item> items = parsed("!insert d set/DISK 2   # the second disk\n!insert A\n");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, ItemKind::INSERT);
    EXPECT_EQ(items[0].drive, 'D');
    EXPECT_EQ(items[0].directory, "set/DISK 2");
    EXPECT_EQ(items[1].directory, "");
    std::vector<Item> refused;
    std::string error;
    // With a directory following, the drive must still be a single letter: "DD" is not read as
    // drive D.
    EXPECT_FALSE(keyscript::parse("!insert DD set/DISK2\n", refused, error));
    EXPECT_EQ(error,
              "line 1: \"!insert\" needs one drive letter, and a directory for a disk changed");
}

// Each limit at its edge is accepted; one past it is refused (below).
TEST(KeyScript, LimitsAreAcceptedAtTheirEdges) {
    struct Case {
        const char* line;
        ItemKind kind;
        uint32_t value;
    };
    // A count or code of 0 is a value like the others and still gives an item. "Z 20" tries the
    // last drive letter together with the highest fault code.
    const Case cases[] = {
        {"!ticks 100000", ItemKind::TICKS, 100000},
        {"!ticks 0", ItemKind::TICKS, 0},
        {"!fault Z 20", ItemKind::FAULT, 20},
        {"!fault A 0", ItemKind::FAULT, 0},
    };
    for (const Case& c : cases) {
        std::vector<Item> items = parsed(c.line);
        ASSERT_EQ(items.size(), 1u) << c.line;
        EXPECT_EQ(items[0].kind, c.kind) << c.line;
        EXPECT_EQ(items[0].value, c.value) << c.line;
    }
}

// Lines part at their line ends, the last one with none; words at any of
// the C locale's blanks.
TEST(KeyScript, LinesAndWordsPartAtTheirEnds) {
    std::vector<Item> items = parsed("Enter\n\n\t!ticks\v\f5 \n\nEsc");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].key, 0x1C0D);
    EXPECT_EQ(items[0].line, 1);
    EXPECT_EQ(items[1].kind, ItemKind::TICKS);
    EXPECT_EQ(items[1].value, 5u);
    EXPECT_EQ(items[1].line, 3);
    EXPECT_EQ(items[2].key, 0x011B);
    EXPECT_EQ(items[2].line, 5);
}

// A script written on DOS or Windows: every line ends in CR LF.
TEST(KeyScript, CrLfLinesParseLikeLfLines) {
    // The blank after "b" is typed as a key, so the text line would show a CR left at its end as
    // one key too many or as an error.
    const std::string lf = "Enter\n  Esc  # leave\ntext:C:\\A b \n\n# a note\n!fault a 2\n"
                           "!ticks 5\n0x1C0D\nF10\n";
    std::string crlf;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    std::vector<Item> want = parsed(lf);
    std::vector<Item> got = parsed(crlf);
    ASSERT_EQ(got.size(), want.size());
    // Comparing the two results would not notice an item missing from both, so the count is fixed:
    // Enter, Esc, seven keys of text, the fault, the ticks, 0x1C0D and F10 make 13.
    ASSERT_EQ(want.size(), 13u);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].key, want[i].key) << i;
        EXPECT_EQ(got[i].drive, want[i].drive) << i;
        EXPECT_EQ(got[i].value, want[i].value) << i;
        EXPECT_EQ(got[i].line, want[i].line) << i;
    }
    std::vector<Item> items;
    std::string error;
    EXPECT_FALSE(keyscript::parse("Enter\r\nEnterr\r\n", items, error));
    // The quoted key ends at its last letter: the CR belongs to the line end and does not reach
    // the message.
    EXPECT_EQ(error, "line 2: unknown key \"Enterr\"");
}

TEST(KeyScript, BadLinesAreErrorsWithTheirLineNumber) {
    struct Case {
        const char* script;
        const char* error;
    };
    // A message quotes the line that failed, not the script: valid lines before it do not prevent
    // the refusal. A long line is cut after 40 characters, with the dots outside the quotes. The
    // bytes 1Bh and 7Fh are escaped, while the UTF-8 bytes C3h A4h pass through as they are. A hex
    // key of five digits is refused as an unknown key, and so is a second number after the count
    // of "!ticks".
    const Case cases[] = {
        {"Enter\nEnterr\n", "line 2: unknown key \"Enterr\""},
        {"\n\n!boot A\n", "line 3: unknown machine event \"!boot\""},
        {"!insert\n", "line 1: \"!insert\" needs one drive letter"},
        {"!eject AB\n", "line 1: \"!eject\" needs one drive letter"},
        {"!fault A 21\n", "line 1: \"!fault\" needs a drive letter and a code 0-20 or off"},
        {"!ticks many\n", "line 1: \"!ticks\" needs a count from 0 to 100000"},
        {"!ticks 100001\n", "line 1: \"!ticks\" needs a count from 0 to 100000"},
        // Control bytes escaped, a long line cut short.
        {"\x1B[2J\x7F\n", "line 1: unknown key \"\\x1B[2J\\x7F\""},
        {"Enter and then some more words to make this line long\n",
         "line 1: unknown key \"Enter and then some more words to make t\"..."},
        {"0x12345\n", "line 1: unknown key \"0x12345\""},
        {"0xZZ\n", "line 1: unknown key \"0xZZ\""},
        {"text:\xC3\xA4\n", "line 1: no US-keyboard key types this character of the text"},
        {"\xC3\xA4\n", "line 1: unknown key \"\xC3\xA4\""},
        // The last line needs no line end; words part at any blank.
        {"Enter\n\nEsc\n\t!ticks\v\f5 6", "line 4: \"!ticks\" needs a count from 0 to 100000"},
    };
    for (const Case& c : cases) {
        std::vector<Item> items;
        std::string error;
        EXPECT_FALSE(keyscript::parse(c.script, items, error)) << c.script;
        // The whole message is compared, so a change to its wording or to the quoting must be made
        // here as well.
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
