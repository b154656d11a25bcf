// ostrin-pack build refuses what the installer cannot create, every bad
// input in one run, and harms nothing: no output on refusal, an existing
// installer kept when a build fails, no output packed into itself.
#include "archive_format.h"
#include "pack_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace pack;
using namespace pack_test;

namespace {

// Every bad input goes into one directory and the packer runs once, so a build that stopped at its
// first complaint would fail the checks for the later rows. Each row pairs a path below that
// directory with a piece of the message it must cause.
TEST(Build, RefusesEveryBadInputInOneRun) {
    struct {
        const char* path;
        const char* says;
    } const cases[] = {
        {"LONGNAME1.TXT", "not a DOS 8.3 name"},
        {"A.TEXT", "not a DOS 8.3 name"},
        {"A.B.C", "not a DOS 8.3 name"},
        {".HIDDEN", "not a DOS 8.3 name"},
        {"TRAIL.", "not a DOS 8.3 name"},
        {"SP ACE.TXT", "character DOS refuses"},
        {"PLUS+.TXT", "character DOS refuses"},
        {"LONGDIRNAME/A.TXT", "not a DOS 8.3 name"},
        {"NUL.TXT", "names a DOS device"},
        {"AUX/A.TXT", "names a DOS device"},
        {"EMMXXXX0", "part 'EMMXXXX0' names a device of a driver DOS usually loads"},
        {"SUB/EMMXXXX0.DAT", "part 'EMMXXXX0.DAT' names a device of a driver"},
        {"MSCD001", "part 'MSCD001' names a device of a driver"},
        {"CONFIG$", "part 'CONFIG$' names a device of a driver"},
        {"XMSXXXX0/A.TXT", "part 'XMSXXXX0' names a device of a driver"},
        {"CAF\xC3\x89.TXT", "part 'CAF\\xC3\\x89.TXT' holds a control character or a byte outside"},
        {"TAB\t.TXT", "part 'TAB\\x09.TXT' holds a control character"},
        {"DEL\x7F.TXT", "part 'DEL\\x7F.TXT' holds a control character or a byte outside"},
        {"AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/X.TXT",
         "would be 70 characters, DOS takes at most 66"},
        {"dup.txt", "the same DOS name DUP.TXT as DUP.TXT"},
    };
    fs::path root = scratch_dir();
    fs::path game = root / "game";
    // The parent directories are not created here, so write_bytes has to make them for rows such
    // as AUX/A.TXT.
    for (const auto& c : cases)
        write_bytes(game / c.path, {1, 2, 3});
    // Together with the row dup.txt this needs a host file system that tells case apart. Otherwise
    // both names would be one file and there would be no clash to report.
    write_bytes(game / "DUP.TXT", {4});
    write_bytes(game / "GOOD.TXT", {5});
    fs::create_symlink("GOOD.TXT", game / "LINK.TXT");
    // LOOP points at the parent of the directory being packed, so a walk that followed links would
    // come back to game again and again.
    fs::create_directory_symlink(root, game / "LOOP");
    // Nobody writes to this FIFO, so a packer that opened it for reading in the usual way would
    // hang instead of refusing it.
    ASSERT_EQ(mkfifo((game / "FIFO").c_str(), 0600), 0);
    // Refused by its size before a byte of it is read: a sparse file.
    { std::ofstream(game / "HUGE.DAT"); }
    // 0x100000000 is 4294967296, one more than the largest size 32 bits can hold (4294967295).
    fs::resize_file(game / "HUGE.DAT", 0x100000000ull);
    fs::create_directories(game / "EMPTY" / "INNER");

    Outcome r = pack_tool("build -o " + quote(root / "S.EXE") + " " + quote(game));
    EXPECT_EQ(r.exit_code, 1);
    for (const auto& c : cases)
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << c.path << ": " << r.errors;
    // These inputs cannot be rows of the table because they are not plain small files. The empty
    // directory gets only a warning, and the last text is the summary, checked without the count
    // of refused inputs.
    for (const char* says :
         {"LINK.TXT: a symbolic link", "LOOP: a symbolic link", "FIFO: not a regular file",
          "HUGE.DAT: 4294967296 bytes; an entry holds at most 4 GB",
          "warning: EMPTY/INNER/ is an empty directory, which the archive cannot hold",
          "inputs refused; nothing written"})
        EXPECT_NE(r.errors.find(says), std::string::npos) << says << ": " << r.errors;
    // The one good name must not be reported among the bad ones. The colon matters, because a
    // refusal starts with the path and a colon.
    EXPECT_EQ(r.errors.find("GOOD.TXT:"), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(root / "S.EXE"));
}

// Names that only begin with a device's name are files like any other.
TEST(Build, PacksNamesThatOnlyBeginWithADeviceName) {
    // Each name is a near miss: COM10 has a digit too many, CLOCK and CONFIG lack the $ of the
    // device names, and EMMXXXX lacks the final 0. A check that compared only the beginning of a
    // name would refuse good files.
    const char* const names[] = {"CONFIG.SYS", "COM10.DAT", "NULLS",   "AUXILIAR.TXT",
                                 "LPT4",       "CLOCK",     "EMMXXXX", "CONFIG"};
    fs::path root = scratch_dir();
    for (const char* name : names)
        write_bytes(root / "game" / name, {'x'});
    Outcome build = pack_tool("build -o " + quote(root / "S.EXE") + " " + quote(root / "game"));
    ASSERT_EQ(build.exit_code, 0) << build.output;
    Outcome test = pack_tool("test " + quote(root / "S.EXE"));
    EXPECT_EQ(test.exit_code, 0) << test.output;
    // The space after the name makes it match to its end. Without it CONFIG would also be found in
    // the line of CONFIG.SYS.
    for (const char* name : names)
        EXPECT_NE(test.output.find(std::string(name) + " "), std::string::npos) << test.output;
}

TEST(Build, ThePathLimitFollowsTheInstallersDefaultPath) {
    // 53 characters of directories: 70 under C:\GAMES\OSTRIN2\, 58 under C:\G\.
    fs::path root = scratch_dir();
    write_bytes(root / "game" / "AAAAAAAA" / "BBBBBBBB" / "CCCCCCCC" / "DDDDDDDD" / "EEEEEEEE" /
                    "FFFFFFFF" / "X.TXT",
                {'x'});
    Outcome settings = pack_tool(std::string("settings ") + DEMO_DIR + "/SETUP.EXE");
    ASSERT_EQ(settings.exit_code, 0) << settings.output;
    std::string text = settings.output;
    size_t at = text.find("default_path = C:\\GAMES\\OSTRIN2\\");
    // This has to stop the test, since replace with npos as its position would throw.
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::string("default_path = C:\\GAMES\\OSTRIN2\\").size(),
                 "default_path = C:\\G\\");
    // The printed settings go back in as a settings file with a single line changed, so the test
    // also relies on build accepting what the settings command prints.
    write_bytes(root / "SHORT.TXT", Bytes(text.begin(), text.end()));

    std::string exe = quote(root / "S.EXE"), game = quote(root / "game");
    Outcome refused = pack_tool("build -o " + exe + " " + game);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.errors.find("would be 70 characters"), std::string::npos) << refused.errors;
    Outcome built =
        pack_tool("build --settings " + quote(root / "SHORT.TXT") + " -o " + exe + " " + game);
    ASSERT_EQ(built.exit_code, 0) << built.output;
    Outcome tested = pack_tool("test " + exe);
    EXPECT_EQ(tested.exit_code, 0) << tested.output;
}

// Runs a shell line with writes past 200 KB failing (EFBIG, the signal
// ignored): a disk that fills up in the middle.
Outcome with_small_disk(const std::string& command) {
    // An ignored signal stays ignored across exec, so the tool sees a failed write instead of
    // being killed. The command lands inside double quotes, so it must hold none itself; callers
    // put their paths in single quotes. The limit counts units of 1024 bytes: 200 is 204800 bytes.
    return run("bash -c \"trap '' XFSZ; ulimit -f 200; " + command + "\"");
}

// Finds temporary files by the word "partial" anywhere in the path. The checks mean something only
// while the tool uses that word in its temporary names, and the scratch directory's own path must
// not contain it.
std::vector<fs::path> leftovers(const fs::path& directory) {
    std::vector<fs::path> found;
    for (const auto& item : fs::recursive_directory_iterator(directory))
        if (item.path().string().find("partial") != std::string::npos)
            found.push_back(item.path());
    return found;
}

TEST(Build, AFailedBuildLeavesTheInstallerAsItWas) {
    fs::path root = scratch_dir();
    // Random bytes do not compress, so the output needs about 300000 bytes and must run into the
    // limit of 204800 partway through.
    write_bytes(root / "game" / "NOISE.BIN", random_bytes(300000, 7));
    write_bytes(root / "game" / "TEXT.TXT", english_text(5000, 8));
    const Bytes old = {'o', 'l', 'd'};
    write_bytes(root / "S.EXE", old);
    Outcome r = with_small_disk(std::string(PACK_TOOL) + " build -o '" + (root / "S.EXE").string() +
                                "' '" + (root / "game").string() + "'");
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.errors.find("cannot write"), std::string::npos) << r.errors;
    EXPECT_TRUE(read_bytes(root / "S.EXE") == old);
    EXPECT_TRUE(leftovers(root).empty());

    // And extract, per file.
    ASSERT_EQ(pack_tool("build -o " + quote(root / "S.EXE") + " " + quote(root / "game")).exit_code,
              0);
    // An older file stands where the extracted one belongs. NOISE.BIN again exceeds the limit, so
    // its extraction fails and the old three bytes must survive.
    write_bytes(root / "out" / "NOISE.BIN", old);
    r = with_small_disk(std::string(PACK_TOOL) + " extract '" + (root / "S.EXE").string() + "' '" +
                        (root / "out").string() + "'");
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_TRUE(read_bytes(root / "out" / "NOISE.BIN") == old);
    EXPECT_TRUE(leftovers(root).empty());
}

TEST(Build, RefusesAnOutputInsideItsDirectoryAndAStubCutShort) {
    fs::path root = scratch_dir();
    fs::path game = root / "game";
    write_bytes(game / "A.TXT", {1});
    // The outputs are a new name, one of the inputs themselves, and a path that comes back to game
    // through dots. SUB does not exist, so the last one is recognised only if the dots are
    // resolved without needing the directory.
    for (const fs::path& output :
         {game / "SETUP.EXE", game / "A.TXT", game / "." / "SUB" / ".." / "X.EXE"}) {
        Outcome r = pack_tool("build -o " + quote(output) + " " + quote(game));
        EXPECT_EQ(r.exit_code, 1) << output;
        EXPECT_NE(r.errors.find("lies inside"), std::string::npos) << r.errors;
    }
    EXPECT_TRUE(read_bytes(game / "A.TXT") == (Bytes{1}));
    EXPECT_FALSE(fs::exists(game / "SETUP.EXE"));

    // A stub whose page counts say more than the file holds.
    Bytes stub = minimal_stub();
    // Offset 4 is the low byte of the MZ page count. With three pages the load image ends at 2 *
    // 512 plus the bytes of the last page, so somewhere from 1025 to 1536.
    stub[4] = 3; // three pages
    write_bytes(root / "CUT.EXE", stub);
    Outcome r = pack_tool("build --stub " + quote(root / "CUT.EXE") + " -o " +
                          quote(root / "S.EXE") + " " + quote(game));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.errors.find("is not a whole MZ load image"), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(root / "S.EXE"));
}

// A directory without files, or a list naming none, would make an installer
// that installs nothing.
TEST(Build, RefusesAnInstallerOfNothing) {
    fs::path root = scratch_dir();
    fs::create_directories(root / "game" / "EMPTY");
    write_bytes(root / "order.txt", {'#', '\n'});
    const std::string build = "build -o " + quote(root / "S.EXE") + " ";
    // The first round lets the packer walk the directory, the second gives it a list holding only
    // a comment line. Both ways of choosing files must end in the same refusal.
    for (const std::string& options :
         {std::string(), "--list " + quote(root / "order.txt") + " "}) {
        Outcome r = pack_tool(build + options + quote(root / "game"));
        EXPECT_EQ(r.exit_code, 1) << options;
        EXPECT_NE(r.errors.find("no file to pack"), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(root / "S.EXE")) << options;
    }
}

// A directory the packer may not read is named in its own words, with the
// other refused inputs, and so is a top directory it may not read; root,
// who reads every directory, runs the packer without that privilege.
TEST(Build, NamesADirectoryItCannotRead) {
    fs::path root = scratch_dir();
    write_bytes(root / "game" / "A.TXT", {1});
    write_bytes(root / "game" / "LOCKED" / "B.TXT", {2});
    // A bad name beside the locked directory shows that the unreadable directory does not end the
    // run before other inputs are checked.
    write_bytes(root / "game" / "NAME.TOOLONG", {3});
    fs::permissions(root / "game" / "LOCKED", fs::perms::none);
    // Root passes permission checks through these two capabilities. Taking them out of the
    // bounding set keeps the packer from gaining them when it is executed, so the mode of LOCKED
    // counts for it too.
    const std::string as_user =
        geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search " : "";
    const std::string build = as_user + PACK_TOOL + " build -o " + quote(root / "S.EXE") + " ";
    const struct {
        fs::path directory;
        const char* says;
    } cases[] = {
        {root / "game",
         "ostrin-pack build: LOCKED/: a directory that cannot be read (permission denied), so "
         "nothing below it can be packed\n"},
        {root / "game" / "LOCKED", "LOCKED cannot be read: permission denied\n"},
    };
    for (const auto& c : cases) {
        Outcome r = run(build + quote(c.directory));
        EXPECT_EQ(r.exit_code, 1) << r.errors;
        EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
        // The text of an uncaught or merely passed on std::filesystem error would contain this
        // word.
        EXPECT_EQ(r.errors.find("filesystem"), std::string::npos) << r.errors;
    }
    EXPECT_NE(run(build + quote(root / "game")).errors.find("NAME.TOOLONG: part"),
              std::string::npos);
    // Gives the directory back its permissions so that an ordinary user can delete the scratch
    // tree. The checks above are EXPECTs, which do not leave the test, so a failed one still gets
    // here.
    fs::permissions(root / "game" / "LOCKED", fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(root / "S.EXE"));
}

// An output that is a pipe, a device or a directory stays what it is: the
// rename would have put a regular file in its place.
TEST(Build, RefusesAnOutputThatIsNoRegularFile) {
    fs::path root = scratch_dir();
    write_bytes(root / "game" / "A.TXT", {1});
    ASSERT_EQ(pack_tool("build -o " + quote(root / "S.EXE") + " " + quote(root / "game")).exit_code,
              0);
    ASSERT_EQ(mkfifo((root / "PIPE").c_str(), 0600), 0);
    fs::create_directory(root / "DIR");
    for (const char* output : {"PIPE", "DIR"}) {
        // Both commands that write a file are tried on both kinds of output; lzh needs the real
        // installer built above as its input.
        for (const std::string& command :
             {"build -o " + quote(root / output) + " " + quote(root / "game"),
              "lzh " + quote(root / "S.EXE") + " " + quote(root / output)}) {
            Outcome r = pack_tool(command);
            EXPECT_EQ(r.exit_code, 1) << command;
            EXPECT_NE(r.errors.find("is not a regular file"), std::string::npos) << r.errors;
        }
    }
    // The message alone would not show that the output was left alone, so the types are checked
    // after all four runs.
    EXPECT_TRUE(fs::is_fifo(root / "PIPE"));
    EXPECT_TRUE(fs::is_directory(root / "DIR"));
    EXPECT_TRUE(leftovers(root).empty());
}

// What goes to stdout is often redirected into a file (settings > FILE): a
// full disk there is a failure.
TEST(Build, AFullDiskUnderStdoutIsAFailure) {
    fs::path root = scratch_dir();
    write_bytes(root / "game" / "A.TXT", {1});
    ASSERT_EQ(pack_tool("build -o " + quote(root / "S.EXE") + " " + quote(root / "game")).exit_code,
              0);
    for (const char* command : {"settings", "list", "test"}) {
        // Every write to /dev/full fails with "no space left". Short output may stay in a buffer
        // until the end, so the tool has to notice a failure of the last flush as well.
        Outcome r = run(std::string(PACK_TOOL) + " " + command + " " + quote(root / "S.EXE") +
                        " >/dev/full");
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_NE(r.errors.find("cannot write the output"), std::string::npos) << r.errors;
    }
}

TEST(Build, AProgressLineOnlyWhenStderrIsATerminal) {
    // Long enough to pass the second after which the line appears: 24 MB
    // take several seconds in this build.
    fs::path root = scratch_dir();
    Bytes text = english_text(1 << 20, 9);
    Bytes data;
    // Repeats one generated megabyte 24 times, 25165824 bytes in all, changing the first byte so
    // that no two blocks are equal.
    for (int i = 0; i < 24; ++i) {
        text[0] = static_cast<uint8_t>(i);
        data.insert(data.end(), text.begin(), text.end());
    }
    write_bytes(root / "game" / "LARGE.DAT", data);
    std::string build =
        std::string(PACK_TOOL) + " build -o " + quote(root / "S.EXE") + " " + quote(root / "game");
    Outcome piped = run(build);
    ASSERT_EQ(piped.exit_code, 0) << piped.output;
    // No percent sign may appear at all, so that a log or a pipe does not fill up with progress
    // text.
    EXPECT_EQ(piped.errors.find('%'), std::string::npos) << piped.errors;
    // script(1) gives the command a terminal and copies what it shows.
    Outcome terminal = run("script -qec \"" + build + " >/dev/null\" /dev/null </dev/null");
    // The option -e makes script return the exit code of the build, so a failure inside the
    // terminal is seen here.
    ASSERT_EQ(terminal.exit_code, 0) << terminal.output;
    // The build's stdout went to /dev/null inside the terminal, so what was copied is its stderr.
    // The line must appear although stdout is no terminal.
    EXPECT_NE(terminal.output.find("ostrin-pack build: "), std::string::npos) << terminal.output;
    EXPECT_NE(terminal.output.find("% "), std::string::npos) << terminal.output;
    EXPECT_NE(terminal.output.find("LARGE.DAT"), std::string::npos) << terminal.output;
}

} // namespace
