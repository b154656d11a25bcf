// ostrin-pack test, list and extract say what the installer would do with
// each entry of a hand-made archive, and walk on exactly as it does.
#include "archive_format.h"
#include "codec.h"
#include "lh5_encoder.h"
#include "pack_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pack;
using namespace pack_test;

namespace {

// The two bytes matter beyond their content: the listing test spells out sizes of 2 in its
// expected line, and the overlong name case adds 2 to the archive's total by hand.
const Bytes GOOD = {'o', 'k'};

// A stored entry, its header and data, to hide in the slack of another:
// a walk that reads the next header from there would list it.
Bytes hidden_entry() {
    // Clearing the file first drops whatever a new HandMade starts with, and finished() is never
    // called, so what comes back is the bare entry. For HIDDEN.TXT that is 31 bytes: 20 of header
    // before the name, 10 of name and 1 of data.
    HandMade hidden;
    hidden.file.clear();
    hidden.add_stored("HIDDEN.TXT", {'!'});
    return hidden.file;
}

// The entry sits at the very start of the slack, where a walk resuming right behind the stream
// would meet it, and zeros fill the rest. A size below the entry's own 31 bytes would cut it short
// and spoil the bait.
Bytes slack_with_hidden_entry(size_t size) {
    Bytes slack = hidden_entry();
    slack.resize(size, 0);
    return slack;
}

// One archive and what the tool must say of it. build adds only the entries under test; the loop
// appends GOOD.TXT and finishes the archive. There is no exit code for list, since it must return
// 0 in every case.
struct Case {
    // Not just a label for failure messages: a text containing "fatal" also turns off the check
    // that GOOD.TXT behind the case was reached.
    const char* what;
    std::function<void(HandMade&)> build;
    int test_exit;
    std::vector<std::string> says; // in both test's and list's output
    // Wording found in test's output alone, mostly its verdict, with the padding of the name
    // column included.
    std::vector<std::string> test_says;
};

const Case CASES[] = {
    {"a name that leaves the install directory",
     [](HandMade& a) { a.add_stored("..\\EVIL.TXT", {'x'}); },
     1,
     {"..\\EVIL.TXT", "refused name: a '..' part"},
     {"FAILED: refused name"}},
    {"a loaded driver's device: the installer cannot create it",
     [](HandMade& a) { a.add_stored("SUB\\EMMXXXX0.DAT", {'x'}); },
     1,
     {"SUB\\EMMXXXX0.DAT", "refused name: part 'EMMXXXX0.DAT' names a device of a driver"},
     {"FAILED: refused name"}},
    {"bytes outside ASCII in a name",
     [](HandMade& a) { a.add_stored("CAF\xC3\x89.TXT", {'x'}); },
     1,
     {"CAF\\xC3\\x89.TXT", "outside ASCII"},
     {"FAILED"}},
    {"the DEL byte in a name",
     [](HandMade& a) { a.add_stored("DEL\x7F.TXT", {'x'}); },
     1,
     {"DEL\\x7F.TXT", "refused name: part 'DEL\\x7F.TXT' holds a control character"},
     {"FAILED: refused name"}},
    // Bytes DOS itself takes in a name, which the installer refuses too.
    {"a name DOS would take but the installer refuses",
     [](HandMade& a) { a.add_stored("\xE5GAME.DAT", {'x'}); },
     1,
     {"\\xE5GAME.DAT", "refused name"},
     {"FAILED: refused name"}},
    {"a path too long for DOS under the default install path",
     [](HandMade& a) {
         // The limit applies to the directory, without X.TXT: C:\GAMES\OSTRIN2 has 16 characters
         // and six parts of 8 with their backslashes add 54, which makes 70.
         a.add_stored("AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\X.TXT", {'x'});
     },
     1,
     {"C:\\GAMES\\OSTRIN2\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF would be "
      "70 characters, DOS takes at most 66"},
     {"FAILED"}},
    {"a path that just fits",
     [](HandMade& a) {
         // Five parts of 8 and one of 4, each with its backslash, add 50 to the 16 of the install
         // path: exactly the 66 allowed.
         a.add_stored("AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFF\\X.TXT", {'x'});
     },
     0,
     {"FFFF\\X.TXT"},
     {"X.TXT ok"}},
    {"a stored entry with more packed bytes than its size",
     [](HandMade& a) {
         // The packed data is abc followed by the 31 hidden bytes, 34 in all, while the unpacked
         // size and the CRC cover only the first 3. The entry is therefore intact, and the next
         // header must be looked for after all 34.
         Bytes data = hidden_entry();
         data.insert(data.begin(), {'a', 'b', 'c'});
         a.add("PADDED.TXT", METHOD_STORED, data, 3, crc16(data.data(), 3));
     },
     0,
     {"31 unread bytes behind the stored data"},
     {"PADDED.TXT               ok ("}},
    {"a stored entry with fewer packed bytes than its size",
     [](HandMade& a) {
         a.add("SHORT.TXT", METHOD_STORED, {'a', 'b'}, 5, 0);
     },
     1,
     {"stored entry of 2 bytes, its unpacked size says 5"},
     {"SHORT.TXT                FAILED"}},
    {"one byte of slack behind a stream",
     [](HandMade& a) { a.add_packed("TEXT.TXT", english_text(5000, 1), {0}); },
     0,
     {"TEXT.TXT"},
     {"TEXT.TXT                 ok"}},
    {"3 bytes of zeros behind a stream, which once ended the walk",
     [](HandMade& a) {
         // Unlike the single zero byte above, three zeros are enough to be misread as the start of
         // a header if the walk resumed at the end of the stream instead of the end of the
         // declared data.
         a.add_packed("TEXT.TXT", english_text(5000, 1), {0, 0, 0});
     },
     0,
     {"TEXT.TXT"},
     {"TEXT.TXT                 ok"}},
    {"a whole entry in the slack",
     [](HandMade& a) { a.add_packed("TEXT.TXT", english_text(5000, 1), hidden_entry()); },
     0,
     {"unread bytes behind the stream"},
     {"TEXT.TXT                 ok ("}},
    {"70,000 bytes of slack",
     [](HandMade& a) {
         // 70,000 is more than 16 bits can count, so a skip kept in 16 bits would land 65,536
         // bytes short, still inside the slack.
         a.add_packed("TEXT.TXT", english_text(5000, 1), slack_with_hidden_entry(70000));
     },
     0,
     {"unread bytes behind the stream"},
     {"TEXT.TXT                 ok ("}},
    {"streams that ask for more packed bytes than they hold",
     [](HandMade& a) {
         // Each entry has no packed data at all yet claims 4,294,967,295 bytes, and the three
         // sizes together far exceed 32 bits. Expecting a verdict on C.DAT shows that the first
         // two failures do not end the walk.
         for (const char* name : {"A.DAT", "B.DAT", "C.DAT"})
             a.add(name, METHOD_LH5, {}, 0xFFFFFFFF, 0);
     },
     1,
     {"the packed data runs out after 0 of 4294967295 bytes"},
     {"C.DAT                    FAILED"}},
    {"a stream cut short",
     [](HandMade& a) {
         Bytes text = english_text(50000, 2);
         Bytes packed = lh5_encode(text.data(), text.size());
         // Size and CRC below still describe the whole text, so the missing half shows up as
         // packed data running out.
         packed.resize(packed.size() / 2);
         a.add("CUT.TXT", METHOD_LH5, packed, static_cast<uint32_t>(text.size()),
               crc16(text.data(), text.size()));
     },
     1,
     {"the packed data runs out after"},
     {"CUT.TXT                  FAILED"}},
    {"a broken code table, the installer's fatal box",
     [](HandMade& a) {
         a.add("BROKEN.DAT", METHOD_LH5, Bytes(16, 0xFF), 100, 0);
         // This entry is sound in itself; it fails only because the installer never gets past
         // entry 1. GOOD.TXT, added behind it, shares that fate.
         a.add_stored("LATER.TXT", {'x'});
     },
     1,
     {"Archive is corrupted.; the installer stops here", "LATER.TXT",
      "not reached: the installer stopped at entry 1"},
     {"LATER.TXT                FAILED: not reached"}},
    {"control bytes in a name are printed escaped",
     [](HandMade& a) { a.add_stored("\x1B]0;OWNED\x07", {'x'}); },
     1,
     {"\\x1B]0;OWNED\\x07"},
     {"FAILED: refused name"}},
    {"a name length past its header: the name ends with the header",
     [](HandMade& a) {
         Bytes header = entry_header_bytes("ABCD.TXT", METHOD_STORED, 2, 2, crc16(GOOD.data(), 2));
         // The name's length goes from 8 to 48, though only 8 bytes of header follow it. Raising
         // the checksum byte by the same 40 keeps the header valid, so the length is the one thing
         // being tested.
         header[2 + 17] += 40; // the name's length byte
         header[1] += 40;      // and the sum over the header
         a.add_raw(header);
         a.add_raw(GOOD);
         // add_raw is handed plain bytes and cannot tell the entry's size, so its 2 unpacked bytes
         // are added to the total here.
         a.unpacked_total += 2;
     },
     0,
     {"ABCD.TXT"},
     {"ABCD.TXT                 ok"}},
};

TEST(Verdict, TestAndListSayWhatTheInstallerWouldDo) {
    fs::path root = scratch_dir();
    for (const Case& c : CASES) {
        HandMade archive;
        c.build(archive);
        // Last in every archive, this intact entry shows whether the walk found its way past the
        // case's entries.
        archive.add_stored("GOOD.TXT", GOOD);
        write_bytes(root / "S.EXE", archive.finished());
        Outcome test = pack_tool("test " + quote(root / "S.EXE"));
        Outcome list = pack_tool("list " + quote(root / "S.EXE"));
        EXPECT_EQ(test.exit_code, c.test_exit) << c.what << ": " << test.output;
        EXPECT_EQ(list.exit_code, 0) << c.what << ": " << list.output;
        for (const std::string& text : c.says) {
            EXPECT_NE(test.output.find(text), std::string::npos) << c.what << ": " << test.output;
            EXPECT_NE(list.output.find(text), std::string::npos) << c.what << ": " << list.output;
        }
        for (const std::string& text : c.test_says)
            EXPECT_NE(test.output.find(text), std::string::npos) << c.what << ": " << test.output;
        for (const Outcome* r : {&test, &list}) {
            // The walk goes on behind each entry's declared data, nowhere
            // else; no terminal control reaches the output.
            EXPECT_EQ(r->output.find("HIDDEN"), std::string::npos) << c.what << ": " << r->output;
            EXPECT_EQ(r->output.find('\x1B'), std::string::npos) << c.what;
            EXPECT_EQ(r->output.find('\x07'), std::string::npos) << c.what;
        }
        // After a fatal error GOOD.TXT is rightly not reached, so its "ok" is expected only in the
        // other cases.
        bool last_reached = std::string(c.what).find("fatal") == std::string::npos;
        if (last_reached) {
            EXPECT_NE(test.output.find("GOOD.TXT                 ok"), std::string::npos)
                << c.what << ": " << test.output;
        }
    }
}

// list's whole line for an intact stored entry: its figures and a bare "ok".
TEST(Verdict, ListShowsAnIntactStoredEntryOnOneCleanLine) {
    fs::path root = scratch_dir();
    HandMade archive;
    archive.add_stored("GOOD.TXT", GOOD);
    write_bytes(root / "S.EXE", archive.finished());
    Outcome list = pack_tool("list " + quote(root / "S.EXE"));
    EXPECT_EQ(list.exit_code, 0) << list.output;
    // Four hex digits and the closing zero, which is all a 16-bit CRC needs.
    char crc[5];
    std::snprintf(crc, sizeof crc, "%04X", crc16(GOOD.data(), GOOD.size()));
    std::string line = "GOOD.TXT                 stored           2          2  100.0%  " +
                       std::string(crc) + "  ok\n";
    // The newline in front pins the match to the start of a line, and the one ending the text
    // rules out any remark after "ok".
    EXPECT_NE(list.output.find("\n" + line), std::string::npos) << list.output;
}

// Two entries fail in different ways, one by its CRC after all its data was read, the other when
// its stream runs out, and both have an older file in the target directory. The sound entry behind
// them must still be extracted.
TEST(Verdict, ExtractKeepsAnExistingFileWhenItsEntryFails) {
    fs::path root = scratch_dir();
    HandMade archive;
    archive.add("GOOD.TXT", METHOD_STORED, {'n', 'e', 'w'}, 3, 0x1234); // wrong CRC
    Bytes text = english_text(40000, 3);
    Bytes packed = lh5_encode(text.data(), text.size());
    // Only the tail is missing, so much of the text can be unpacked before the failure shows. The
    // packed text must be longer than 100 bytes, or the subtraction would wrap.
    packed.resize(packed.size() - 100);
    archive.add("CUT.TXT", METHOD_LH5, packed, static_cast<uint32_t>(text.size()),
                crc16(text.data(), text.size()));
    archive.add_stored("FINE.TXT", GOOD);
    write_bytes(root / "S.EXE", archive.finished());
    fs::path out = root / "out";
    // The old content is as long as the entry's "new", so only comparing the bytes can tell them
    // apart.
    write_bytes(out / "GOOD.TXT", {'o', 'l', 'd'});
    write_bytes(out / "CUT.TXT", {'o', 'l', 'd'});

    Outcome r = pack_tool("extract " + quote(root / "S.EXE") + " " + quote(out));
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("3 entries, 2 not extracted"), std::string::npos) << r.output;
    EXPECT_TRUE(read_bytes(out / "GOOD.TXT") == (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(read_bytes(out / "CUT.TXT") == (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(read_bytes(out / "FINE.TXT") == GOOD);
    size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(out)) {
        // The search covers the whole path, so the scratch directory's own name must not contain
        // "partial" either.
        EXPECT_EQ(item.path().string().find("partial"), std::string::npos) << item.path();
        ++files;
    }
    // The two old files and FINE.TXT. The iterator counts subdirectories too, so a leftover of
    // either kind would raise the number.
    EXPECT_EQ(files, 3u);
}

} // namespace
