// ostrin-pack on the command line: building, listing, testing and
// extracting, and the errors each reports.
#include "archive_format.h"
#include "codec.h"
#include "pack_test_support.h"
#include "settings_block.h"

#include "driver/install_state.h"

#include <gtest/gtest.h>

using namespace pack;
using namespace pack_test;

namespace {

// A game directory of a few files, one below a subdirectory.
fs::path small_game(const fs::path& root) {
    fs::path game = root / "game";
    // The four sizes add up to 34000 (20000 + 5000 + 0 + 9000), which
    // BuildPacksEveryFileAndTheToolsReadItBack expects in the settings record, so a size changed
    // here must change there too. The contents differ on purpose: text and a run of equal bytes
    // pack well, random bytes do not, and one file is empty.
    write_bytes(game / "README.DOC", english_text(20000, 1));
    // The lower-case name lets the tests see that entry names are turned to upper case.
    write_bytes(game / "noise.bin", random_bytes(5000, 2));
    write_bytes(game / "EMPTY.DAT", {});
    write_bytes(game / "MAPS" / "M1.DAT", Bytes(9000, 3));
    return game;
}

// Reads the entries through the library rather than the tool, so the tests can check a built
// archive without relying on the text that list prints.
std::vector<ArchiveEntry> entries_of(const fs::path& exe) {
    Bytes file = read_bytes(exe);
    return walk_archive(file);
}

// Help wins over an otherwise incomplete command line: "build -o X.EXE --help" has no directory
// operand and still exits with 0. Each expected text is looked for as a substring, so the wording
// around it may change freely.
TEST(Cli, HelpAndVersionOnStdout) {
    struct {
        const char* arguments;
        const char* says;
    } const cases[] = {
        {"--help", "build -o SETUP.EXE"},
        {"--help", "exit codes"},
        {"--version", "ostrin-pack 1."},
        {"build --help", "--level=N"},
        {"build -o X.EXE --help", "usage: ostrin-pack build"},
        {"test -h", "usage: ostrin-pack test FILE"},
    };
    for (const auto& c : cases) {
        Outcome r = pack_tool(c.arguments);
        EXPECT_EQ(r.exit_code, 0) << c.arguments;
        EXPECT_TRUE(r.errors.empty()) << c.arguments << ": " << r.errors;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.arguments << ": " << r.output;
    }
}

// Exit code 2 is for a command line that cannot be understood; the later tests expect 1 when the
// command was understood but the work failed. The option cases cover both spellings, since a value
// can be missing, separate or attached, and --store has to reject one.
TEST(Cli, UsageErrorsOnStderrWithExitCode2) {
    struct {
        const char* arguments;
        const char* says;
    } const cases[] = {
        {"", "usage"},
        {"frobnicate", "unknown command"},
        {"build DIR", "needs -o SETUP.EXE"},
        {"build -o", "-o needs a value"},
        {"build --output", "--output needs a value"},
        {"build -o X.EXE --level 9 DIR", "--level takes 1 or 2"},
        {"build -o X.EXE --level=9 DIR", "--level takes 1 or 2"},
        {"build -o X.EXE --store=yes DIR", "--store takes no value"},
        {"build -o X.EXE --frob DIR", "unknown option --frob"},
        {"build -o X.EXE A B", "takes 1 operand, got 2"},
        {"list", "usage: ostrin-pack list FILE"},
        {"extract ONLY_ONE", "usage: ostrin-pack extract FILE|OUTDIR DIR"},
    };
    for (const auto& c : cases) {
        Outcome r = pack_tool(c.arguments);
        EXPECT_EQ(r.exit_code, 2) << c.arguments;
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << c.arguments << ": " << r.errors;
        // The output field holds stdout and stderr together, so it equals the errors field exactly
        // when stdout got nothing.
        EXPECT_EQ(r.output, r.errors) << c.arguments << ": nothing on stdout";
    }
}

// Builds the same directory with three spellings of the same options and compares the results byte
// for byte. This also requires a build to be repeatable and to leave no trace of the output's own
// name in the file.
TEST(Cli, OptionValuesAttachedOrSeparate) {
    fs::path root = scratch_dir();
    fs::path game = small_game(root);
    write_bytes(root / "STUB.EXE", minimal_stub());
    const std::string forms[] = {
        "-o " + quote(root / "A.EXE") + " --stub " + quote(root / "STUB.EXE") + " --level 2",
        "--output=" + quote(root / "B.EXE") + " --stub=" + quote(root / "STUB.EXE") + " --level=2",
        "-o" + quote(root / "C.EXE") + " --stub=" + quote(root / "STUB.EXE") + " --level=2",
    };
    for (const std::string& form : forms) {
        // The bare -- ends the options, so what follows is taken as the directory operand.
        Outcome r = pack_tool("build " + form + " -- " + quote(game));
        ASSERT_EQ(r.exit_code, 0) << form << ": " << r.output;
    }
    // Comparing B and C each with A is enough to show that the three are equal.
    EXPECT_TRUE(read_bytes(root / "A.EXE") == read_bytes(root / "B.EXE"));
    EXPECT_TRUE(read_bytes(root / "A.EXE") == read_bytes(root / "C.EXE"));
}

TEST(Cli, BuildPacksEveryFileAndTheToolsReadItBack) {
    fs::path root = scratch_dir();
    fs::path game = small_game(root);
    fs::path exe = root / "SETUP.EXE";
    // The stubs and SETUP.EXE lie beside the game directory, not in it, so they do not become
    // entries and the count of four holds.
    write_bytes(root / "EMPTY.EXE", Bytes());
    Outcome built = pack_tool("build --stub " + quote(root / "EMPTY.EXE") + " -o " + quote(exe) +
                              " " + quote(game));
    // An empty file is no MZ program.
    EXPECT_EQ(built.exit_code, 1);
    EXPECT_NE(built.output.find("not an MZ executable"), std::string::npos) << built.output;

    write_bytes(root / "STUB.EXE", minimal_stub());
    built = pack_tool("build --stub " + quote(root / "STUB.EXE") + " -o " + quote(exe) + " " +
                      quote(game));
    ASSERT_EQ(built.exit_code, 0) << built.output;

    Bytes file = read_bytes(exe);
    // The installer checks for and counts against what the files add up to.
    InstallerSettings record = settings_at(file, *find_settings(file, load_image_end(file)));
    // 20000 + 5000 + 0 + 9000 from small_game: unpacked sizes, not packed ones.
    EXPECT_EQ(record.required_bytes, 34000u);
    EXPECT_EQ(record.total_bytes, 34000u);
    EXPECT_EQ(load_image_end(file), minimal_stub().size()); // archive right behind the stub
    EXPECT_EQ(file.back(), 0);                              // end marker
    auto entries = entries_of(exe);
    // An ASSERT, because the lines below index the entries and must not run on a shorter list.
    ASSERT_EQ(entries.size(), 4u);
    // Sorted entry names, upper case, backslashes.
    EXPECT_EQ(entries[0].name, "EMPTY.DAT");
    EXPECT_EQ(entries[1].name, "MAPS\\M1.DAT");
    // Sorting goes by the finished upper-case name. By the bytes of the name on disk, "noise.bin"
    // would come after "README.DOC", as lower-case letters follow upper-case ones in ASCII.
    EXPECT_EQ(entries[2].name, "NOISE.BIN");
    EXPECT_EQ(entries[3].name, "README.DOC");
    // An empty file has nothing to pack, so it is stored.
    EXPECT_EQ(entries[0].method(), METHOD_STORED);
    EXPECT_EQ(entries[1].method(), METHOD_LH5);
    EXPECT_EQ(entries[2].method(), METHOD_STORED); // random bytes: stored is smaller
    EXPECT_EQ(entries[2].packed_size, 5000u);
    EXPECT_EQ(entries[3].method(), METHOD_LH5);
    EXPECT_LT(entries[3].packed_size, 20000u / 2);

    Outcome list = pack_tool("list " + quote(exe));
    EXPECT_EQ(list.exit_code, 0);
    EXPECT_NE(list.output.find("MAPS\\M1.DAT"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("4 entries"), std::string::npos);
    Outcome test = pack_tool("test " + quote(exe));
    EXPECT_EQ(test.exit_code, 0) << test.output;

    Outcome extracted = pack_tool("extract " + quote(exe) + " " + quote(root / "out"));
    ASSERT_EQ(extracted.exit_code, 0) << extracted.output;
    EXPECT_TRUE(read_bytes(root / "out" / "README.DOC") == read_bytes(game / "README.DOC"));
    // Extraction uses the name in the archive, so the file comes back as NOISE.BIN; the original
    // lower case is not kept.
    EXPECT_TRUE(read_bytes(root / "out" / "NOISE.BIN") == read_bytes(game / "noise.bin"));
    EXPECT_TRUE(read_bytes(root / "out" / "MAPS" / "M1.DAT") ==
                read_bytes(game / "MAPS" / "M1.DAT"));
    EXPECT_TRUE(read_bytes(root / "out" / "EMPTY.DAT").empty());
}

TEST(Cli, StoreAndListOrder) {
    fs::path root = scratch_dir();
    fs::path game = small_game(root);
    // The list mixes what the parser has to cope with: a CRLF and plain LF line ends, a comment
    // line starting with #, and a name in lower case with a forward slash that must still match
    // MAPS\M1.DAT.
    write_bytes(root / "ORDER.TXT",
                Bytes{'R', 'E',  'A', 'D', 'M', 'E', '.', 'D', 'O', 'C', '\r', '\n', '#', ' ',
                      'x', '\n', 'm', 'a', 'p', 's', '/', 'm', '1', '.', 'd',  'a',  't', '\n'});
    fs::path exe = root / "SETUP.EXE";
    Outcome built = pack_tool("build --store --list " + quote(root / "ORDER.TXT") + " -o " +
                              quote(exe) + " " + quote(game));
    ASSERT_EQ(built.exit_code, 0) << built.output;
    // A file on disk that the list leaves out is reported but does not fail the build. The
    // opposite case below, a listed name without a file, does.
    EXPECT_NE(built.output.find("NOISE.BIN is not in"), std::string::npos) << built.output;
    auto entries = entries_of(exe);
    ASSERT_EQ(entries.size(), 2u);
    // The list's order is kept: sorted by name, MAPS\M1.DAT would come first.
    EXPECT_EQ(entries[0].name, "README.DOC");
    EXPECT_EQ(entries[1].name, "MAPS\\M1.DAT");
    for (const ArchiveEntry& e : entries) {
        // Without --store, M1.DAT is packed with lh5 in the build test above, so this shows that
        // the option overrides the choice by size.
        EXPECT_EQ(e.method(), METHOD_STORED);
        EXPECT_EQ(e.packed_size, e.unpacked_size);
    }

    write_bytes(root / "BAD.TXT", Bytes{'G', 'O', 'N', 'E', '.', 'D', 'A', 'T', '\n'});
    Outcome missing = pack_tool("build --list " + quote(root / "BAD.TXT") + " -o " + quote(exe) +
                                " " + quote(game));
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.output.find("GONE.DAT is not a file below the directory"), std::string::npos);
}

TEST(Cli, ArchiveBehindAStubWhoseLastPageIsFull) {
    fs::path root = scratch_dir();
    // A stub of exactly two pages (last-page count 0) with junk behind its
    // load image: the junk is dropped, the archive starts at 1024.
    Bytes stub = minimal_stub();
    stub.resize(1024, 0x90);
    // Bytes 2 and 3 of an MZ header hold the bytes used in the last page, and bytes 4 and 5 the
    // number of 512-byte pages, low byte first. A count of 0 means a full page, so the image ends
    // at 2 * 512 = 1024; reading it as zero bytes used would give 512.
    stub[2] = 0;
    stub[3] = 0;
    stub[4] = 2;
    stub[5] = 0;
    // If these 100 bytes were kept, the archive would start at 1124 and the checks at 1024 would
    // fail.
    stub.insert(stub.end(), 100, 0xEE);
    write_bytes(root / "STUB.EXE", stub);
    write_bytes(root / "game" / "A.TXT", english_text(3000, 5));
    Outcome r = pack_tool("build --stub " + quote(root / "STUB.EXE") + " -o " +
                          quote(root / "S.EXE") + " " + quote(root / "game"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    Bytes file = read_bytes(root / "S.EXE");
    ASSERT_EQ(load_image_end(file), 1024u);
    EXPECT_EQ(file[1024], 18 + 5); // header_size of A.TXT
    EXPECT_EQ(pack_tool("test " + quote(root / "S.EXE")).exit_code, 0);
}

TEST(Cli, CrcOfTheInstallersTable) {
    // CRC-16/ARC check value.
    const char* check = "123456789";
    // The length of 9 leaves out the string's terminating zero, which would change the CRC.
    EXPECT_EQ(crc16(reinterpret_cast<const uint8_t*>(check), 9), 0xBB3D);
}

TEST(Cli, TestAndExtractReportDamage) {
    fs::path root = scratch_dir();
    HandMade archive;
    archive.add_stored("GOOD.TXT", {'o', 'k'});
    // The last two arguments are the unpacked size and the CRC recorded in the header. The CRC is
    // deliberately wrong for these two bytes, while the size is right, so the CRC check is what
    // fails.
    archive.add("BADCRC.TXT", METHOD_STORED, {'x', 'y'}, 2, 0x1234);
    archive.add("ODD.TXT", '7', {'z'}, 1, 0);
    // HandMade does not write the end marker itself; each test appends this zero once its entries
    // are added.
    archive.file.push_back(0);
    write_bytes(root / "S.EXE", archive.file);

    Outcome test = pack_tool("test " + quote(root / "S.EXE"));
    EXPECT_EQ(test.exit_code, 1);
    // The run of spaces is part of the match: names are padded so that the results line up in one
    // column, and a change of that width breaks these checks.
    EXPECT_NE(test.output.find("GOOD.TXT                 ok"), std::string::npos) << test.output;
    EXPECT_NE(test.output.find("BADCRC.TXT               FAILED: CRC"), std::string::npos);
    EXPECT_NE(test.output.find("ODD.TXT                  FAILED: unknown method ZPLH7"),
              std::string::npos);
    // Both bad entries are counted, so testing goes on after the first failure.
    EXPECT_NE(test.output.find("3 entries, 2 failed"), std::string::npos);

    Outcome extract = pack_tool("extract " + quote(root / "S.EXE") + " " + quote(root / "out"));
    EXPECT_EQ(extract.exit_code, 1);
    EXPECT_TRUE(fs::exists(root / "out" / "GOOD.TXT"));
    // An entry that fails its CRC must not leave a file behind, even though its bytes could be
    // read.
    EXPECT_FALSE(fs::exists(root / "out" / "BADCRC.TXT"));
    EXPECT_FALSE(fs::exists(root / "out" / "ODD.TXT"));

    // A file where a later entry needs a directory fails that entry alone.
    HandMade clash;
    clash.add_stored("A", {'a'});
    // By now A exists as a plain file, so the directory A that this entry needs cannot be made.
    // C.TXT comes after it to show that extraction carries on.
    clash.add_stored("A\\B.TXT", {'b'});
    clash.add_stored("C.TXT", {'c'});
    clash.file.push_back(0);
    write_bytes(root / "CLASH.EXE", clash.file);
    Outcome clashed = pack_tool("extract " + quote(root / "CLASH.EXE") + " " + quote(root / "c"));
    EXPECT_EQ(clashed.exit_code, 1);
    EXPECT_NE(clashed.output.find("cannot make its directory"), std::string::npos)
        << clashed.output << clashed.errors;
    EXPECT_NE(clashed.output.find("3 entries, 1 not extracted"), std::string::npos)
        << clashed.output;
    EXPECT_TRUE(fs::exists(root / "c" / "C.TXT"));

    // A DIR that cannot be a directory is named, before any entry.
    Outcome in_the_way =
        pack_tool("extract " + quote(root / "S.EXE") + " " + quote(root / "out" / "GOOD.TXT"));
    EXPECT_EQ(in_the_way.exit_code, 1);
    // The path used as DIR is the file left by the first extraction above. The space after the
    // name matters: the error message itself contains GOOD.TXT as part of the path, while an
    // entry's result line has padding behind the name.
    EXPECT_EQ(in_the_way.output.find("GOOD.TXT "), std::string::npos) << in_the_way.output;
    EXPECT_NE(
        in_the_way.errors.find("cannot make the directory " + (root / "out" / "GOOD.TXT").string()),
        std::string::npos)
        << in_the_way.errors;
}

TEST(Cli, ExtractRefusesNamesThatLeaveTheDirectory) {
    // In order: a drive, a root, a parent directory at the start and in the middle, a current
    // directory, a wildcard, a base name of nine characters where DOS allows eight, an empty path
    // component, and a forward slash.
    const char* const names[] = {"C:EVIL.TXT",         "\\EVIL.TXT",   "..\\EVIL.TXT",
                                 "SUB\\..\\..\\E.TXT", ".\\E.TXT",     "A*B.TXT",
                                 "LONGNAME1.TXT",      "SUB\\\\E.TXT", "A/B.TXT"};
    fs::path root = scratch_dir();
    HandMade archive;
    for (const char* name : names)
        archive.add_stored(name, {'!'});
    archive.add_stored("SAFE\\OK.TXT", {'o', 'k'});
    archive.file.push_back(0);
    write_bytes(root / "S.EXE", archive.file);
    fs::path out = root / "inner" / "out";
    Outcome r = pack_tool("extract " + quote(root / "S.EXE") + " " + quote(out));
    EXPECT_EQ(r.exit_code, 1);
    for (const char* name : names)
        EXPECT_NE(r.output.find(std::string(name) + " "), std::string::npos) << name;
    // Nine refused names and the one good entry make ten; a refused name does not stop the entries
    // after it.
    EXPECT_NE(r.output.find("10 entries, 9 not extracted"), std::string::npos) << r.output;
    // Nothing but the safe entry anywhere below the scratch directory.
    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file() && item.path().filename() != "S.EXE")
            files.push_back(item.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], out / "SAFE" / "OK.TXT");
}

TEST(Cli, DamagedArchivesFailWithTheReason) {
    fs::path root = scratch_dir();
    HandMade archive;
    archive.add_stored("A.TXT", english_text(100, 1));
    archive.file.push_back(0);
    // HandMade's file begins with the minimal stub, so the offsets below count from the first
    // archive header. Ten bytes in is still inside that header, whose header_size is 23 for this
    // name; 60 bytes in is past it but short of the end of the 100 data bytes.
    size_t start = minimal_stub().size();
    struct {
        const char* what;
        Bytes file;
        const char* says;
    } cases[] = {
        {"checksum", archive.file, "header checksum fails"},
        {"truncated header", Bytes(archive.file.begin(), archive.file.begin() + start + 10),
         "header runs past the end"},
        {"truncated data", Bytes(archive.file.begin(), archive.file.begin() + start + 60),
         "packed data runs past the end"},
        {"no end marker", Bytes(archive.file.begin(), archive.file.end() - 1),
         "before its end marker"},
        {"no MZ", Bytes{'Z', 'M', 0, 0}, "S.EXE: not an MZ executable"},
    };
    // Each case holds its own copy of the file, so the flipped bit affects this case alone. The
    // header's checksum byte is left as it was and no longer matches.
    cases[0].file[start + 12] ^= 1; // unpacked size, not covered any more
    for (auto& c : cases) {
        write_bytes(root / "S.EXE", c.file);
        for (const char* command : {"list ", "test ", "lzh "}) {
            // The lzh command also needs an output file; list and test take just the archive.
            std::string extra = std::string(command) == "lzh " ? " " + quote(root / "O.LZH") : "";
            Outcome r = pack_tool(command + quote(root / "S.EXE") + extra);
            EXPECT_EQ(r.exit_code, 1) << c.what << " " << command;
            EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << ": " << r.output;
        }
    }
    // S.EXE still holds the last case, the one without an MZ signature, so that case has to stay
    // at the end of the table.
    Outcome settings = pack_tool("settings " + quote(root / "S.EXE"));
    EXPECT_EQ(settings.exit_code, 1);
    EXPECT_NE(settings.errors.find("S.EXE: not an MZ executable"), std::string::npos)
        << settings.errors;
}

TEST(Cli, EveryCutOfASmallArchiveIsRefusedCleanly) {
    fs::path root = scratch_dir();
    HandMade archive;
    archive.add_stored("A.TXT", {'a', 'b', 'c'});
    archive.add_stored("DIR\\B.TXT", {'d'});
    archive.file.push_back(0);
    // The cuts run from a bare stub with no archive at all to a file lacking just its end marker.
    // Among them is the cut right behind the first entry, where what remains is well formed and
    // the absent marker alone tells that something is gone.
    for (size_t cut = minimal_stub().size(); cut < archive.file.size(); ++cut) {
        write_bytes(root / "S.EXE", Bytes(archive.file.begin(), archive.file.begin() + cut));
        Outcome r = pack_tool("test " + quote(root / "S.EXE"));
        // Exactly 1 is required, so neither a silent success nor an abnormal end passes; the cut
        // position is printed to find the failing length.
        EXPECT_EQ(r.exit_code, 1) << cut;
    }
}

} // namespace
