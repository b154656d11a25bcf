// Whole installs of small archives: each entry's file, its row on the file
// list, the boxes, and what the walk does with damaged archives.
#include "archive_fixture.h"

#include <cstdio>

#include "archive/crc16.h"
#include "archive/entry_header.h"
#include "archive/extract.h"
#include "archive/transfer.h"
#include "archive/volume.h"
#include "catalogue/settings.h"
#include "platform.h"

namespace archive_test {
namespace {

using probe::cell;
using probe::chars;
using probe::Page;

// Columns 17-62 of a complete row: name, size, done count and percentage.
std::string full_row(const std::string& name, uint32_t size) {
    char line[64];
    std::snprintf(line, sizeof line, "%-15s%10u    %10u   %3u%%", name.c_str(), size, size, 100);
    return line;
}

std::string empty_row(const std::string& name, uint32_t size) {
    char line[64];
    std::snprintf(line, sizeof line, "%-15s%10u%21s", name.c_str(), size, "");
    return line;
}

// Columns 17-62 of a row that ends in an error text.
std::string error_row(const std::string& name, uint16_t id) {
    std::string error = text(id);
    return name + std::string(46 - name.size() - error.size(), ' ') + error;
}

const Entry next_entry{"NEXT.TXT", text_data(300, 99), '0'};

// ------------------------------------------------------------------ sizes

struct SizeCase {
    char method;
    size_t size;
    bool literal_only; // a stream of exactly size + 6 packed bytes
};

struct SizeParam {
    SizeCase entry;
    int blocks;
};

// Printers, so that test names read the same in every build.
void PrintTo(const SizeParam& p, std::ostream* out) {
    *out << (p.entry.method == '0' ? "stored " : "packed ") << p.entry.size << " bytes"
         << (p.entry.literal_only ? " of literals" : "") << ", " << p.blocks << " blocks";
}

class Sizes : public ArchiveInstall, public ::testing::WithParamInterface<SizeParam> {};

TEST_P(Sizes, EntryAndTheNextOneArriveWhole) {
    const SizeParam& p = GetParam();
    host::set_blocks_available(p.blocks);
    Entry entry{"DATA.BIN", text_data(p.entry.size, 1), p.entry.method};
    if (p.entry.size > 70000) {
        entry.data = noise_data(p.entry.size, 2);
        std::copy_n(text_data(60000, 3).begin(), 60000, entry.data.begin() + 5000);
    }
    if (p.entry.literal_only) {
        entry.packed = literal_stream(entry.data);
    }
    EXPECT_EQ(install(archive_of({entry, next_entry})), 0);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_TRUE(file("DATA.BIN") == entry.data);
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data);
    Page page = probe::current_page();
    uint32_t size = static_cast<uint32_t>(entry.data.size());
    EXPECT_EQ(row(page, 0), size == 0 ? empty_row("DATA.BIN", 0) : full_row("DATA.BIN", size));
    EXPECT_EQ(row(page, 1), full_row("NEXT.TXT", 300));
    EXPECT_EQ(install_state.missing_count, 0);
}

std::vector<SizeParam> size_params() {
    const SizeCase cases[] = {
        {'0', 0, false},     {'0', 1, false},      {'0', 8192, false},   {'0', 8193, false},
        {'0', 65520, false}, {'0', 65521, false},  {'0', 200000, false}, {'1', 0, false},
        {'1', 1, false},     {'1', 8192, false},   {'1', 8193, false},   {'1', 65520, false},
        {'1', 65521, false}, {'1', 200000, false}, {'1', 65514, true}, // 65520 packed
        {'1', 65515, true},                                            // 65521 packed
    };
    std::vector<SizeParam> params;
    for (int blocks : {2, 1, 0}) {
        for (const SizeCase& c : cases) {
            params.push_back({c, blocks});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Blocks, Sizes, ::testing::ValuesIn(size_params()),
                         [](const ::testing::TestParamInfo<SizeParam>& info) {
                             const SizeParam& p = info.param;
                             return std::string(p.entry.method == '0' ? "stored" : "packed") +
                                    std::to_string(p.entry.size) +
                                    (p.entry.literal_only ? "literals" : "") + "_blocks" +
                                    std::to_string(p.blocks);
                         });

// ------------------------------------------------------------------ rows and figures

TEST_F(ArchiveInstall, FirstEntryOfTheBuildShowsItsFiguresAndOverallZero) {
    Entry diz{"FILE_ID.DIZ", text_data(956, 4)};
    EXPECT_EQ(install(archive_of({diz})), 0);
    Page page = probe::current_page();
    EXPECT_EQ(row(page, 0), full_row("FILE_ID.DIZ", 956));
    EXPECT_EQ(chars(page, 5, 36, 39), "  0%");
    EXPECT_EQ(cell(page, 17, 8).attribute, 0x1E) << "name";
    EXPECT_EQ(cell(page, 41, 8).attribute, 0x1F) << "figures";
    EXPECT_EQ(cell(page, 62, 8).attribute, 0x1F);
}

TEST_F(ArchiveInstall, OverallFigureDividesByTheRequiredBytes) {
    // 1,510,102 bytes of 15,101,013: 10% (9.99999% truncates to 9 one byte
    // earlier).
    Entry big{"BIG.DAT", Bytes(1510102, 0x55), '0'};
    EXPECT_EQ(install(archive_of({big})), 0);
    EXPECT_EQ(chars(probe::current_page(), 5, 36, 39), " 10%");
}

TEST_F(ArchiveInstall, PercentagesReachAHundredPast32BitProducts) {
    // 50,000,000 zero bytes in a game of that size: done x 100 passes 2^32
    // (a plain product would wrap to 14%), yet the entry and the overall
    // figure end at 100%. The stream: a literal 0, then blocks of 65536
    // matches of 256 bytes at distance 1, none of which takes a bit.
    installer_settings.total_bytes = 50000000;
    lh5::BitWriter w;
    lh5::Block zero;
    zero.symbol_single = 0;
    zero.position_single = 0;
    zero.count = 1;
    lh5::write_block(w, zero);
    lh5::Block repeat;
    repeat.symbol_single = lh5::match(256, 1).symbol;
    repeat.position_single = 0;
    repeat.count = 0;
    for (int block = 0; block < 3; ++block) {
        lh5::write_block(w, repeat);
    }
    Entry huge{"HUGE.DAT", Bytes(50000000, 0)};
    huge.packed = w.bytes();
    host::set_free_bytes('C', 0xFFFFFFFF);
    EXPECT_EQ(install(archive_of({huge})), 0);
    Page page = probe::current_page();
    EXPECT_EQ(row(page, 0, 46, 62), "  50000000   100%");
    EXPECT_EQ(chars(page, 5, 36, 39), "100%");
}

TEST_F(ArchiveInstall, ListScrollsAfterNineEntries) {
    std::vector<Entry> entries;
    for (int k = 1; k <= 11; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.TXT", k);
        entries.push_back({name, text_data(10 + static_cast<size_t>(k), static_cast<uint32_t>(k)),
                           k % 2 ? '0' : '1'});
    }
    EXPECT_EQ(install(archive_of(entries)), 0);
    Page page = probe::current_page();
    for (int list_row = 0; list_row < 9; ++list_row) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.TXT", list_row + 3);
        EXPECT_EQ(row(page, list_row), full_row(name, static_cast<uint32_t>(13 + list_row)));
    }
}

TEST_F(ArchiveInstall, NameWithDirectoriesLandsBelowTheInstallDirectory) {
    Entry deep{"SUB\\DEEP\\M1.DAT", text_data(5000, 5)};
    Entry beside{"SUB\\M2.DAT", text_data(10, 6), '0'};
    EXPECT_EQ(install(archive_of({deep, beside, next_entry})), 0);
    EXPECT_TRUE(file("SUB/DEEP/M1.DAT") == deep.data);
    EXPECT_TRUE(file("SUB/M2.DAT") == beside.data);
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data) << "the install directory is current again";
    Page page = probe::current_page();
    EXPECT_EQ(row(page, 0), full_row("...M1.DAT", 5000));
    EXPECT_EQ(row(page, 1), full_row("...M2.DAT", 10));
}

// A directory made for one entry is not entered or made again for the
// next ones; a name that only begins like it (A against AB) is no such
// directory, and a new run knows none of the last run's directories.
TEST_F(ArchiveInstall, EntriesShareTheirDirectoriesOnlyWhereTheyShareTheirNames) {
    const char* const names[] = {"AB\\CD\\1.DAT", "AB\\CD\\2.DAT",     "A\\3.DAT",
                                 "AB\\4.DAT",     "AB\\CD\\EF\\5.DAT", "AB\\6.DAT"};
    std::vector<Entry> entries;
    for (const char* name : names) {
        entries.push_back({name, text_data(100, static_cast<uint32_t>(entries.size())), '0'});
    }
    for (int run = 0; run < 2; ++run) {
        reset();
        EXPECT_EQ(install(archive_of(entries)), 0) << "run " << run;
        EXPECT_TRUE(box_texts().empty()) << "run " << run;
        for (const Entry& entry : entries) {
            std::string path = entry.name;
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_TRUE(file(path) == entry.data) << entry.name << ", run " << run;
        }
    }
}

TEST_F(ArchiveInstall, EndMarkerAloneExtractsNothing) {
    EXPECT_EQ(install({0}), 0);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(made(), (std::vector<std::string>{"C/GAMES", "C/GAMES/OSTRIN2"}));
    EXPECT_NE(chars(probe::current_page(), 20, 1, 80).find(text(MSG_DONE_TYPE_TO_PLAY)),
              std::string::npos);
}

// ------------------------------------------------------------------ entries that fail

TEST_F(ArchiveInstall, CrcMismatchDeletesTheFile) {
    Entry bad{"BAD.DAT", text_data(20000, 7)};
    bad.crc = crc16(bad.data) ^ 0x0100;
    EXPECT_EQ(install(archive_of({bad, next_entry}), 1), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{text(MSG_FILE_CORRUPTED)});
    Page box = session.waits[1];
    EXPECT_EQ(row(box, 0), full_row("BAD.DAT", 20000)) << "unpacked whole before the box";
    EXPECT_FALSE(fs::exists(target() / "BAD.DAT"));
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data);
    Page page = probe::current_page();
    EXPECT_EQ(row(page, 0, 17, 31), "BAD.DAT        ");
    EXPECT_EQ(row(page, 0, 32, 62), "          Corrupted -> Deleted.");
    EXPECT_TRUE(probe::all_attr(page, 8, 32, 62, 0x1C));
    EXPECT_EQ(install_state.missing_count, 1);
    EXPECT_NE(chars(page, 20, 1, 80).find(text(MSG_MISSING_PRESS_SETUP)), std::string::npos);
}

TEST_F(ArchiveInstall, UnknownMethodLeavesAnEmptyFileAndFindsTheNextEntry) {
    Entry odd{"ODD.DAT", text_data(3000, 8), '2'};
    odd.packed = text_data(1234, 9);
    EXPECT_EQ(install(archive_of({odd, next_entry}), 1), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{text(MSG_CANT_UNPACK)});
    EXPECT_TRUE(fs::exists(target() / "ODD.DAT"));
    EXPECT_EQ(fs::file_size(target() / "ODD.DAT"), 0U);
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data);
    Page page = probe::current_page();
    EXPECT_EQ(row(page, 0), error_row("ODD.DAT", MSG_UNKNOWN_METHOD));
    EXPECT_TRUE(probe::all_attr(page, 8, 48, 62, 0x1C));
    EXPECT_EQ(install_state.missing_count, 1);
}

// ------------------------------------------------------------------ declared sizes

// Packed data longer than the stream needs: the next header follows the
// declared bytes whatever the decoder or the read-ahead took. The slack
// holds a stored entry that no listing shows, two bytes in for a compressed
// entry (where its look-ahead ends), so reading from inside the slack
// would install it or stop at the zeros after it.
struct SlackCase {
    char method;
    size_t slack;
    int blocks;
};

void PrintTo(const SlackCase& p, std::ostream* out) {
    *out << (p.method == '0' ? "stored" : "packed") << ", slack " << p.slack << ", " << p.blocks
         << " blocks";
}

class Slack : public ArchiveInstall, public ::testing::WithParamInterface<SlackCase> {};

TEST_P(Slack, NextHeaderFollowsTheDeclaredData) {
    const SlackCase& p = GetParam();
    host::set_blocks_available(p.blocks);
    // 65,512 literals: 65,518 packed bytes, so the decoder with its 2-byte
    // look-ahead takes exactly one full read-ahead block.
    Entry entry{"SLACK.DAT", text_data(p.method == '1' ? 65512 : 1000, 20), p.method};
    entry.packed = p.method == '1' ? literal_stream(entry.data) : entry.data;
    Bytes slack(p.slack, 0);
    Bytes hidden = entry_bytes(Entry{"HIDDEN.TXT", text_data(50, 21), '0'});
    size_t at = p.method == '1' ? 2 : 0;
    for (size_t i = 0; i < hidden.size() && at + i < slack.size(); ++i) {
        slack[at + i] = hidden[i];
    }
    entry.packed.insert(entry.packed.end(), slack.begin(), slack.end());
    EXPECT_EQ(install(archive_of({entry, next_entry})), 0);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(made(),
              (std::vector<std::string>{"C/GAMES", "C/GAMES/OSTRIN2", "C/GAMES/OSTRIN2/NEXT.TXT",
                                        "C/GAMES/OSTRIN2/SLACK.DAT"}));
    EXPECT_TRUE(file("SLACK.DAT") == entry.data);
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data);
    EXPECT_EQ(install_state.missing_count, 0);
}

std::vector<SlackCase> slack_cases() {
    std::vector<SlackCase> cases;
    for (char method : {'1', '0'}) {
        for (size_t slack : {size_t{1}, size_t{3}, size_t{10}, size_t{70000}}) {
            for (int blocks : {0, 1, 2}) {
                cases.push_back({method, slack, blocks});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Walk, Slack, ::testing::ValuesIn(slack_cases()),
                         [](const ::testing::TestParamInfo<SlackCase>& info) {
                             const SlackCase& p = info.param;
                             return std::string(p.method == '0' ? "stored" : "packed") + "_slack" +
                                    std::to_string(p.slack) + "_blocks" + std::to_string(p.blocks);
                         });

// Packed data that runs out before the unpacked size: damaged, whatever the
// CRC of made-up bytes would say. The entry stops at once, is deleted and
// counted missing, and the walk finds the next entry.
struct RanOutCase {
    const char* label;
    char method;
    size_t size;     // the data's size
    size_t declared; // packed bytes the archive holds of the entry's packing
    int crc;         // -1: the data's
};

void PrintTo(const RanOutCase& p, std::ostream* out) {
    *out << p.label;
}

class RanOut : public ArchiveInstall, public ::testing::WithParamInterface<RanOutCase> {};

TEST_P(RanOut, IsCorruptedAndDeleted) {
    const RanOutCase& p = GetParam();
    Entry entry{"SHORT.DAT", text_data(p.size, 22), p.method};
    Bytes packed = p.method == '0' ? entry.data : lh5::encode(entry.data);
    entry.packed.assign(packed.begin(), packed.begin() + static_cast<long>(p.declared));
    if (p.declared == 0) { // no packed bytes at all
        entry.unpacked_size = static_cast<int64_t>(p.size);
        entry.data.clear();
    }
    entry.crc = p.crc >= 0 ? p.crc : crc16(text_data(p.size, 22));
    for (int blocks : {2, 1, 0}) {
        reset();
        host::set_blocks_available(blocks);
        EXPECT_EQ(install(archive_of({entry, next_entry}), 1), 0) << blocks;
        EXPECT_EQ(box_texts(), std::vector<std::string>{text(MSG_FILE_CORRUPTED)}) << blocks;
        EXPECT_FALSE(fs::exists(target() / "SHORT.DAT")) << blocks;
        EXPECT_TRUE(file("NEXT.TXT") == next_entry.data) << blocks;
        Page page = probe::current_page();
        EXPECT_EQ(row(page, 0, 32, 62), "          Corrupted -> Deleted.") << blocks;
        EXPECT_EQ(install_state.missing_count, 1) << blocks;
        EXPECT_LT(install_state.bytes_done_total, p.size) << blocks << ": stopped early";
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, RanOut,
                         ::testing::Values(
                             // Zeros fed in place of the missing stream decode to zeros, whose
                             // CRC-16 is 0.
                             RanOutCase{"packed_none_crc0", '1', 100000, 0, 0},
                             RanOutCase{"packed_half", '1', 30000, 4000, -1},
                             RanOutCase{"stored_short", '0', 20000, 9000, -1}),
                         [](const ::testing::TestParamInfo<RanOutCase>& info) {
                             return std::string(info.param.label);
                         });

// Running out of packed bytes is no damage by itself: past the declared end
// the stream reads as zeros. One block of 100 symbols whose three code
// tables are single symbols takes 52 bits, so its declared 6 bytes lack the
// last 4, which are zeros.
TEST_F(ArchiveInstall, LastBitsFromTheZeroFillInstall) {
    Entry runout{"RUNOUT.BIN", Bytes(100, 'A')};
    runout.packed = {0x00, 0x64, 0x00, 0x00, 0x04, 0x10};
    EXPECT_EQ(install(archive_of({runout, next_entry})), 0);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_TRUE(file("RUNOUT.BIN") == runout.data);
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data);
    EXPECT_EQ(row(probe::current_page(), 0), full_row("RUNOUT.BIN", 100));
    EXPECT_EQ(install_state.missing_count, 0);
}

// A packed size near the top of the 32-bit range passes far beyond the end
// of the archive, so the next header cannot be read. The size is 2^32 less
// the bytes from the header's reserved field (zeros, an end marker) to the
// data: a walk that took it for a signed seek would land there and end the
// installation as complete.
TEST_F(ArchiveInstall, PackedSizeAtTheTopOfTheRangeEndsInTheFatalBox) {
    Entry huge{"HUGE.DAT", {}, '0'};
    Bytes archive = header_of(huge, static_cast<uint32_t>(0x100000000ULL - (3 + huge.name.size())));
    Bytes rest = archive_of({next_entry});
    archive.insert(archive.end(), rest.begin(), rest.end());
    EXPECT_EQ(install(archive, 1), 1);
    EXPECT_EQ(box_texts(), std::vector<std::string>{text(MSG_HEADER_CORRUPTED)});
    EXPECT_FALSE(fs::exists(target() / "NEXT.TXT"));
}

TEST_F(ArchiveInstall, EntriesOfFourGigabytesWithoutDataEndAtOnce) {
    // 79 bytes: three headers of 26 bytes, no packed data, and the end marker.
    std::vector<Entry> entries;
    for (const char* name : {"A1.BIN", "A2.BIN", "A3.BIN"}) {
        entries.push_back({name, {}});
        entries.back().unpacked_size = 0xFFFFFFFF;
    }
    Bytes archive = archive_of(entries);
    ASSERT_EQ(archive.size(), 79U);
    host::set_free_bytes('C', 0xFFFFFFFF);
    host::set_disk_budget('C', 1 << 20); // ends a run that writes the zeros
    EXPECT_EQ(install(archive, 3), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>(3, text(MSG_FILE_CORRUPTED)));
    EXPECT_EQ(made(), (std::vector<std::string>{"C/GAMES", "C/GAMES/OSTRIN2"}));
    EXPECT_EQ(install_state.missing_count, 3);
    EXPECT_NE(chars(probe::current_page(), 20, 1, 80).find(text(MSG_MISSING_PRESS_SETUP)),
              std::string::npos);
}

TEST_F(ArchiveInstall, EveryUnknownMethodEntryClosesItsFile) {
    // More such entries than the run-time library has streams.
    std::vector<Entry> entries;
    for (const char* name : {"ODD1.DAT", "ODD2.DAT", "ODD3.DAT", "ODD4.DAT", "ODD5.DAT"}) {
        entries.push_back({name, text_data(100, 25), '5'});
    }
    entries.push_back(next_entry);
    EXPECT_EQ(install(archive_of(entries), 5), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>(5, text(MSG_CANT_UNPACK)));
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data);
    EXPECT_EQ(row(probe::current_page(), 5), full_row("NEXT.TXT", 300));
    EXPECT_EQ(install_state.missing_count, 5);
}

TEST_F(ArchiveInstall, ReadOnlyFileIsNotExtracted) {
    std::ofstream(target() / "RO.TXT") << "kept";
    fs::permissions(target() / "RO.TXT", fs::perms::owner_write, fs::perm_options::remove);
    Entry ro{"RO.TXT", text_data(100, 10)};
    EXPECT_EQ(install(archive_of({ro, next_entry}), 1), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{text(MSG_CANT_CREATE_FILE)});
    EXPECT_TRUE(file("RO.TXT") == Bytes({'k', 'e', 'p', 't'}));
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data);
    Page page = probe::current_page();
    EXPECT_EQ(row(page, 0), error_row("RO.TXT", MSG_NOT_EXTRACTED));
    EXPECT_EQ(install_state.missing_count, 1);
}

// missing_count stops at 65,535 on both ways of counting an entry: wrapping
// to 0 would close with "Installation Completed". The entry is extracted
// on its own, with the count already at the top.
TEST_F(ArchiveInstall, MissingCountStopsAtItsTop) {
    Entry refused{"..\\EVIL.TXT", text_data(100, 23)};
    Entry bad{"BAD.DAT", text_data(100, 24)};
    bad.crc = crc16(bad.data) ^ 1;
    crc16_build_table();
    for (const Entry& entry : {refused, bad}) {
        reset();
        write_setup(archive_of({entry}));
        reset_installer();
        int16_t archive = dos_open_read("D:\\SETUP.EXE");
        ASSERT_GE(archive, 0);
        dos_seek(archive, 612, SEEK_FROM_START);
        volume_start(archive, installer_settings.disk_set);
        ASSERT_EQ(next_entry_header(installer_input), HEADER_READ);
        transfer_start_entry();
        install_state.missing_count = 0xFFFF;
        session.keys.push_back(ENTER);
        extract_entry(install_state.install_path);
        EXPECT_EQ(session.waits.size(), 1U) << entry.name; // its box
        EXPECT_EQ(install_state.missing_count, 0xFFFF) << entry.name;
        dos_close(archive);
    }
}

// Names that would leave the install directory or that DOS would not take
// are refused like a file that cannot be created, before any of their
// directories is made.
class RefusedName : public ArchiveInstall, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedName, IsNotExtracted) {
    Entry evil{GetParam(), text_data(100, 11)};
    EXPECT_EQ(install(archive_of({evil, next_entry}), 1), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{text(MSG_CANT_CREATE_FILE)});
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data);
    Page page = probe::current_page();
    EXPECT_EQ(row(page, 0, 49, 62), "Not Extracted.");
    EXPECT_EQ(install_state.missing_count, 1);
    EXPECT_EQ(made(),
              (std::vector<std::string>{"C/GAMES", "C/GAMES/OSTRIN2", "C/GAMES/OSTRIN2/NEXT.TXT"}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedName,
    ::testing::Values("..\\EVIL.TXT", "SUB\\..\\..\\EVIL.TXT", "C:EVIL.TXT", "D:\\EVIL.TXT",
                      "\\EVIL.TXT", ".\\EVIL.TXT", "SUB\\.\\EVIL.TXT", "..", "TOOLONGNAME.TXT",
                      "ABCDEFGHI.TXT", "ABCDEFGHI\\X.TXT", "EVIL.TEXT", "SUBDIRECTORY\\EVIL.TXT",
                      "A.B.C", "EVIL*.TXT", "EVIL?.TXT", "EV IL.TXT", "EVIL/X.TXT",
                      "SUB\\\\EVIL.TXT", "SUB\\", ".TXT", "EVIL.", "NUL", "CON.TXT", "SUB\\AUX.DAT",
                      "LPT1\\EVIL.TXT", "com3.bin", "CLOCK$",
                      // DEL and bytes outside ASCII, which DOS itself would take
                      "DEL\x7F.TXT", "\xE5GAME.DAT", "\xFF.DAT", "A\xA0.TXT", "\xBD.DAT",
                      "SUB\\\xF6X.DAT"));

// ------------------------------------------------------------------ damaged headers

TEST_F(ArchiveInstall, NonzeroReservedBytesAreCoveredByTheSum) {
    Entry entry{"RES.TXT", text_data(40, 12), '0'};
    entry.reserved[0] = 0xFF;
    entry.reserved[1] = 0x81;
    EXPECT_EQ(install(archive_of({entry})), 0);
    EXPECT_TRUE(file("RES.TXT") == entry.data);
}

TEST_F(ArchiveInstall, NameLengthPastTheHeaderEndsWithTheHeader) {
    Entry entry{"LONG.TXT", text_data(40, 13), '0'};
    entry.name_length = 250;
    EXPECT_EQ(install(archive_of({entry, next_entry})), 0);
    EXPECT_TRUE(file("LONG.TXT") == entry.data);
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data);
}

TEST_F(ArchiveInstall, HeaderShorterThanItsFieldsReadsZerosThere) {
    // Behind an entry of 64 KB or more, whose packed size has a third byte:
    // a header of the tag and two size bytes must not take the rest of its
    // sizes from it. Its name is empty, so it is refused and passed over.
    Entry big{"BIG.DAT", text_data(70000, 26), '0'};
    Bytes body = {'Z', 'P', 'L', 'H', '1', 5, 0};
    uint8_t sum = 0;
    for (uint8_t byte : body) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    Bytes archive = entry_bytes(big);
    archive.push_back(static_cast<uint8_t>(body.size()));
    archive.push_back(sum);
    archive.insert(archive.end(), body.begin(), body.end());
    archive.insert(archive.end(), {1, 2, 3, 4, 5});
    Bytes rest = archive_of({next_entry});
    archive.insert(archive.end(), rest.begin(), rest.end());
    EXPECT_EQ(install(archive, 1), 0);
    EXPECT_EQ(box_texts(), std::vector<std::string>{text(MSG_CANT_CREATE_FILE)});
    EXPECT_TRUE(file("BIG.DAT") == big.data);
    EXPECT_TRUE(file("NEXT.TXT") == next_entry.data);
    EXPECT_EQ(install_state.missing_count, 1);
}

TEST_F(ArchiveInstall, AnyChangedHeaderByteIsFatalBeforeTheRow) {
    Entry entry{"SUM.TXT", text_data(40, 14)};
    Bytes good = archive_of({entry});
    for (size_t at = 2; at < 2u + good[0]; ++at) { // every byte the sum covers
        reset();
        Bytes bad = good;
        bad[at] ^= 0x10;
        EXPECT_EQ(install(bad, 1), 1) << at;
        EXPECT_EQ(box_texts(), std::vector<std::string>{text(MSG_HEADER_CORRUPTED)}) << at;
        EXPECT_EQ(row(session.waits[1], 0), std::string(46, ' ')) << at;
        EXPECT_EQ(made(), (std::vector<std::string>{"C/GAMES", "C/GAMES/OSTRIN2"})) << at;
    }
}

// Every cut of a small archive ends in a fatal box, never in a crash, a
// hang or a file outside the install directory.
TEST_F(ArchiveInstall, TruncatedArchivesEndInAFatalBox) {
    Entry packed{"A.TXT", text_data(700, 15)};
    Entry stored{"SUB\\B.TXT", text_data(60, 16), '0'};
    Bytes whole = archive_of({packed, stored});
    const std::vector<std::string> fatal_texts = {text(MSG_HEADER_CORRUPTED),
                                                  text(MSG_CANT_READ_DATA)};
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        reset();
        host::set_blocks_available(static_cast<int>(cut % 3));
        EXPECT_EQ(install(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), 3), 1)
            << cut;
        std::vector<std::string> boxes = box_texts();
        ASSERT_FALSE(boxes.empty()) << cut;
        EXPECT_NE(std::find(fatal_texts.begin(), fatal_texts.end(), boxes.back()),
                  fatal_texts.end())
            << cut << ": " << boxes.back();
        for (const std::string& path : made()) {
            EXPECT_EQ(path.rfind("C/GAMES", 0), 0U) << cut << ": " << path;
        }
    }
}

// ------------------------------------------------------------------ status words

struct StatusCase {
    int blocks;
    char method;
    size_t size;
    const char* word; // on the file box's bottom edge when the CRC box shows
    uint8_t attribute;
};

void PrintTo(const StatusCase& p, std::ostream* out) {
    *out << p.blocks << " blocks, method " << p.method << ", " << p.size << " bytes: " << p.word;
}

class StatusWord : public ArchiveInstall, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusWord, StandsOnTheBottomEdgeAfterTheEntry) {
    const StatusCase& p = GetParam();
    host::set_blocks_available(p.blocks);
    Entry entry{"S.DAT", text_data(p.size, 17), p.method};
    entry.crc = crc16(entry.data) ^ 1;
    EXPECT_EQ(install(archive_of({entry}), 1), 0);
    ASSERT_EQ(session.waits.size(), 2U);
    const Page& page = session.waits[1];
    std::string word = p.word;
    int first = static_cast<int>((80 - word.size()) / 2 + 1);
    std::string edge = std::string(static_cast<size_t>(first - 16), '\xCD') + word;
    edge += std::string(50 - edge.size(), '\xCD');
    EXPECT_EQ(chars(page, 17, 16, 65), edge);
    EXPECT_TRUE(
        probe::all_attr(page, 17, first, first + static_cast<int>(word.size()) - 1, p.attribute));
}

INSTANTIATE_TEST_SUITE_P(Configurations, StatusWord,
                         ::testing::Values(StatusCase{2, '1', 1000, "Unpacking", 0x1E},
                                           StatusCase{2, '0', 1000, "Reading", 0x9E},
                                           StatusCase{2, '0', 70000, "Unpacking", 0x1E},
                                           StatusCase{1, '0', 1000, "Unpacking", 0x1E},
                                           StatusCase{1, '1', 1000, "Unpacking", 0x1E},
                                           StatusCase{0, '1', 1000, "Unpacking", 0x1E}));

// A full disk shows "Can't write on disk." at whichever write comes up
// short: the direct write, a full write-behind block or the final flush;
// the file cut short is removed, so no game file that looks whole stays.
struct FullDiskCase {
    int blocks;
    size_t size;
    uint64_t budget;
    const char* word; // the status word while the box shows
};

void PrintTo(const FullDiskCase& p, std::ostream* out) {
    *out << p.blocks << " blocks, " << p.size << " bytes, room for " << p.budget;
}

class FullDisk : public ArchiveInstall, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDisk, EndsInTheFatalBox) {
    const FullDiskCase& p = GetParam();
    host::set_blocks_available(p.blocks);
    host::set_disk_budget('C', p.budget);
    Entry entry{"FULL.DAT", text_data(p.size, 18)};
    EXPECT_EQ(install(archive_of({entry}), 1), 1);
    EXPECT_EQ(box_texts(), std::vector<std::string>{text(MSG_CANT_WRITE)});
    EXPECT_NE(chars(session.waits[1], 17, 16, 65).find(p.word), std::string::npos)
        << chars(session.waits[1], 17, 16, 65);
    EXPECT_EQ(made(), (std::vector<std::string>{"C/GAMES", "C/GAMES/OSTRIN2"}));
}

INSTANTIATE_TEST_SUITE_P(Writes, FullDisk,
                         ::testing::Values(FullDiskCase{0, 20000, 10000, "Writing"},
                                           FullDiskCase{1, 20000, 10000, "Writing"},
                                           FullDiskCase{2, 100000, 60000, "Writing"},
                                           FullDiskCase{2, 20000, 10000, "Unpacking"}));

} // namespace
} // namespace archive_test
