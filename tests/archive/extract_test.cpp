// Whole installs of small archives: each entry's file, its row on the file
// list, the boxes, and what the walk does with damaged archives.
#include "archive_fixture.h"

#include "archive/extract.h"

#include <cstdio>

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

// Exact truncated quotients, against 64-bit arithmetic, where part x 100
// fits 32 bits (the demo's figures) and where it does not.
TEST(Percent, TruncatedQuotientForAny32BitFigures) {
    struct Case {
        uint32_t part, whole, percent;
    } const cases[] = {
        {0, 15101013, 0},
        {956, 15101013, 0},
        {8192, 19901, 41},
        {16384, 19901, 82},
        {19901, 19901, 100},
        {15101012, 15101013, 99},
        {15101013, 15101013, 100},
        {50000000, 55000000, 90},
        {55000000, 55000000, 100},
        {4294967294u, 4294967295u, 99},
        {4294967295u, 4294967295u, 100},
        {7, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percent_of(c.part, c.whole), c.percent) << c.part << " / " << c.whole;
    }
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint32_t whole = seed | 1;
        seed = seed * 1103515245u + 12345u;
        uint32_t part = static_cast<uint32_t>(uint64_t{seed} * whole >> 32);
        ASSERT_EQ(percent_of(part, whole), uint64_t{part} * 100 / whole) << part << " / " << whole;
    }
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
                      "EVIL.TEXT", "SUBDIRECTORY\\EVIL.TXT", "A.B.C", "EVIL*.TXT", "EVIL?.TXT",
                      "EV IL.TXT", "EVIL/X.TXT", "SUB\\\\EVIL.TXT", "SUB\\", ".TXT", "EVIL.", "NUL",
                      "CON.TXT", "SUB\\AUX.DAT", "LPT1\\EVIL.TXT", "com3.bin", "CLOCK$"));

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
// short: the direct write, a full write-behind block or the final flush.
struct FullDiskCase {
    int blocks;
    size_t size;
    uint64_t budget;
    const char* word; // the status word while the box shows
};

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
}

INSTANTIATE_TEST_SUITE_P(Writes, FullDisk,
                         ::testing::Values(FullDiskCase{0, 20000, 10000, "Writing"},
                                           FullDiskCase{1, 20000, 10000, "Writing"},
                                           FullDiskCase{2, 100000, 60000, "Writing"},
                                           FullDiskCase{2, 20000, 10000, "Unpacking"}));

} // namespace
} // namespace archive_test
