// The packed streams through an independent lh5 decoder, lhasa's `lha`, by
// way of `ostrin-pack lzh`; and the demo installer the build makes.
#include "archive_format.h"
#include "pack_test_support.h"

#include "driver/install_state.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace pack;
using namespace pack_test;

namespace {

// The program's path is quoted for the shell, but the arguments are pasted in as they come, so a
// caller passes paths through quote() first.
std::string lha(const std::string& arguments) {
    return std::string("'") + LHA_PROGRAM + "' " + arguments;
}

// An entry name as a host path; lhasa writes the level-0 names of an MS-DOS
// archive in lower case.
std::string host_name(std::string name, bool lower_case) {
    // Only the separators change when lower_case is false: MAPS\LEVEL1\M1.DAT becomes
    // MAPS/LEVEL1/M1.DAT, or maps/level1/m1.dat when it is true. The cast to unsigned char is
    // needed because std::tolower is undefined for negative values, which a plain char above 0x7F
    // can be.
    for (char& c : name)
        c = c == '\\'    ? '/'
            : lower_case ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                         : c;
    return name;
}
std::string lower(const std::string& name) {
    return host_name(name, true);
}

// Packs dir, converts it to LZH, and has lha test and extract it; every file
// must come back byte-exact.
void expect_lha_round_trip(const fs::path& root, const fs::path& dir,
                           const std::string& build_flags) {
    fs::path exe = root / "S.EXE", lzh = root / "S.LZH", out = root / "lha_out";
    Outcome built = pack_tool("build " + build_flags + " -o " + quote(exe) + " " + quote(dir));
    // A failed ASSERT leaves this helper but not the test that called it, so a caller should have
    // nothing after the call that counts on its success.
    ASSERT_EQ(built.exit_code, 0) << built.output;
    Outcome converted = pack_tool("lzh " + quote(exe) + " " + quote(lzh));
    ASSERT_EQ(converted.exit_code, 0) << converted.output;
    Outcome tested = run(lha("t " + quote(lzh)));
    // A failed check does not stop here: the extraction still runs, and its output may show more
    // of what is wrong.
    EXPECT_EQ(tested.exit_code, 0) << tested.output;
    fs::create_directories(out);
    // lha extracts into the current directory, hence the cd in the same shell command. The
    // archive's path must be absolute, since it is resolved after the cd.
    Outcome extracted = run("cd " + quote(out) + " && " + lha("xq " + quote(lzh)));
    ASSERT_EQ(extracted.exit_code, 0) << extracted.output;
    Bytes file = read_bytes(exe);
    // The names come from the archive itself, and each is mapped twice: in lower case to find what
    // lhasa wrote, and in its own case to find the source file under dir.
    for (const ArchiveEntry& e : walk_archive(file)) {
        fs::path back = out / lower(e.name);
        ASSERT_TRUE(fs::exists(back)) << e.name;
        // Comparing inside EXPECT_TRUE makes a mismatch print the entry's name instead of the
        // bytes of both files.
        EXPECT_TRUE(read_bytes(back) == read_bytes(dir / host_name(e.name, false))) << e.name;
    }
}

TEST(Lhasa, EdgeCasesDecodeByteExact) {
    fs::path root = scratch_dir();
    fs::path dir = root / "files";
    Bytes block = random_bytes(8192, 1);
    // The second half repeats the first at a distance of exactly 8192 bytes, the full lh5 window.
    // Random bytes offer next to no nearer match, so the encoder has to use the farthest distance
    // or none.
    Bytes twice = block;
    twice.insert(twice.end(), block.begin(), block.end());
    Bytes pattern = random_bytes(300, 2), long_matches;
    // Copies of 300 bytes are added until the size reaches 100000: 333 copies make 99900, so the
    // 334th ends the loop at 100200. From byte 300 on, the data matches itself 300 bytes back, for
    // longer than the 256 bytes one lh5 match can cover.
    while (long_matches.size() < 100000)
        long_matches.insert(long_matches.end(), pattern.begin(), pattern.end());
    write_bytes(dir / "ONE.BIN", {0x41});
    write_bytes(dir / "SAME.BIN", Bytes(1 << 20, 0xAA));
    write_bytes(dir / "T8192.TXT", english_text(8192, 3));
    write_bytes(dir / "T8193.TXT", english_text(8193, 4));
    write_bytes(dir / "T65521.TXT", english_text(65521, 6));
    write_bytes(dir / "D8192.BIN", twice);
    write_bytes(dir / "LONG.BIN", long_matches);
    write_bytes(dir / "TEXT.TXT", english_text(3 << 20, 9));
    // The one entry in subdirectories, so the one whose separators host_name has to turn for the
    // comparison.
    write_bytes(dir / "MAPS" / "LEVEL1" / "M1.DAT", english_text(20000, 10));
    expect_lha_round_trip(root, dir, "");
}

TEST(Lhasa, StrongLevelAndStoredEntries) {
    fs::path root = scratch_dir();
    fs::path dir = root / "files";
    // The text is read from where Debian and its relatives keep the licence, so the test needs a
    // machine that has this file.
    write_bytes(dir / "GPL.TXT", read_bytes("/usr/share/common-licenses/GPL-2"));
    write_bytes(dir / "NOISE.BIN", random_bytes(30000, 5));
    write_bytes(dir / "EMPTY.BIN", {});
    expect_lha_round_trip(root, dir, "--level 2");
}

TEST(Lhasa, RefusesAnUnknownMethod) {
    fs::path root = scratch_dir();
    Bytes file = minimal_stub();
    // A header that asks for method '5', with a packed and an unpacked size of 1 and a CRC of 0.
    // The 'a' below is that one packed byte, and the zero after it ends the archive, so the method
    // is what the tool has to object to.
    Bytes header = entry_header_bytes("A.TXT", '5', 1, 1, 0);
    file.insert(file.end(), header.begin(), header.end());
    file.push_back('a');
    file.push_back(0);
    write_bytes(root / "S.EXE", file);
    Outcome r = pack_tool("lzh " + quote(root / "S.EXE") + " " + quote(root / "O.LZH"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("unknown method ZPLH5"), std::string::npos) << r.output;
}

// The twelve entries of the installer's archive: names, sizes, and about how
// well each packs.
struct DemoEntry {
    const char* name;
    uint32_t unpacked;
    uint32_t packed; // in the original archive
};
// The order counts: the setup test compares entry i of the archive with element i here, and the
// generator's list must begin with the first name.
const DemoEntry DEMO[] = {
    {"FILE_ID.DIZ", 956, 461},           {"README.DOC", 19901, 7212},
    {"ORDER.DOC", 3349, 1157},           {"LICENSE.DOC", 3966, 1327},
    {"HISTORY.DOC", 7439, 3101},         {"OSTRIN2.PIF", 995, 247},
    {"OSTRIN2.ICO", 3126, 1100},         {"SBSOUND.DRV", 7211, 4751},
    {"OSTRIN2.EXE", 201930, 87553},      {"WORLD.DAT", 1796340, 767614},
    {"PICTURES.DAT", 13054330, 1546207}, {"ZQ2.BAT", 1470, 558},
};

TEST(Demo, SetupHoldsTheTwelveEntriesAtTheirSizes) {
    Bytes file = read_bytes(DEMO_DIR "/SETUP.EXE");
    auto entries = walk_archive(file);
    // This has to stop the test on a mismatch, because the loop indexes DEMO with the archive's
    // count.
    ASSERT_EQ(entries.size(), 12u);
    uint64_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, DEMO[i].name);
        EXPECT_EQ(entries[i].name.size(), std::string(DEMO[i].name).size());
        EXPECT_EQ(entries[i].unpacked_size, DEMO[i].unpacked) << DEMO[i].name;
        EXPECT_EQ(entries[i].method(), METHOD_LH5) << DEMO[i].name;
        // The packed size may lie between two thirds and one and a half times the listed one, both
        // rounded down and excluded. For FILE_ID.DIZ, listed at 461, the limits are 307 and 691,
        // so 308 to 690 pass.
        EXPECT_GT(entries[i].packed_size, DEMO[i].packed * 2 / 3) << DEMO[i].name;
        EXPECT_LT(entries[i].packed_size, DEMO[i].packed * 3 / 2) << DEMO[i].name;
        total += entries[i].unpacked_size;
    }
    // The twelve unpacked sizes add up to 15101013, which has to be the figure the installer is
    // built to ask for.
    EXPECT_EQ(total, REQUIRED_BYTES);
    // DEMO_DIR is joined to the command as a literal and without quotes, so its path must hold no
    // blanks or other characters the shell treats specially.
    Outcome test = pack_tool("test " DEMO_DIR "/SETUP.EXE");
    EXPECT_EQ(test.exit_code, 0) << test.output;
}

TEST(Demo, LhasaUnpacksTheDemoByteExact) {
    fs::path root = scratch_dir();
    fs::path lzh = root / "DEMO.LZH", out = root / "out";
    ASSERT_EQ(pack_tool("lzh " DEMO_DIR "/SETUP.EXE " + quote(lzh)).exit_code, 0);
    fs::create_directories(out);
    Outcome extracted = run("cd " + quote(out) + " && " + lha("xq " + quote(lzh)));
    ASSERT_EQ(extracted.exit_code, 0) << extracted.output;
    // Unlike the round trip above, this goes by the DEMO table and compares with the game files
    // the build left in DEMO_DIR.
    for (const DemoEntry& e : DEMO)
        EXPECT_TRUE(read_bytes(out / lower(e.name)) ==
                    read_bytes(fs::path(DEMO_DIR) / "game" / e.name))
            << e.name;
}

TEST(Demo, GeneratorIsDeterministic) {
    fs::path root = scratch_dir();
    // The generator takes a directory for the game's files and a path for the order list. Run
    // afresh, it must give the same bytes as the run that made DEMO_DIR.
    Outcome made = run(std::string("'") + DEMO_TOOL + "' " + quote(root / "game") + " " +
                       quote(root / "ORDER.TXT"));
    ASSERT_EQ(made.exit_code, 0) << made.output;
    for (const DemoEntry& e : DEMO)
        EXPECT_TRUE(read_bytes(root / "game" / e.name) ==
                    read_bytes(fs::path(DEMO_DIR) / "game" / e.name))
            << e.name;
    Bytes order = read_bytes(root / "ORDER.TXT");
    // Twelve characters are the eleven of the first name and its line feed, which shows that the
    // name has the line to itself.
    EXPECT_EQ(std::string(order.begin(), order.end()).substr(0, 12), "FILE_ID.DIZ\n");
}

} // namespace
