// Drives: selection, per-drive current directories, directories, free space.
#include "dos_fixture.h"

namespace {

// Checks how the simulated DOS keeps a current drive and a current directory for each drive, and
// how calls that make, enter, delete or measure things answer on them. The tests start from the
// fixture's reset state, with C: current over an empty host directory, and some map further
// letters onto host directories. They then compare return values with the host tree or with the
// path a DOS name resolves to. Drive numbers count from 1 for A:, so C: is 3.
class DriveTest : public DosTest {};

TEST_F(DriveTest, SelectingADriveThatDoesNotExistHasNoEffect) {
    EXPECT_EQ(dos_get_drive(), 3u);
    dos_set_drive(17); // Q:
    EXPECT_EQ(dos_get_drive(), 3u);
    // 0 and 27 lie just outside 1 to 26, the numbers of A: to Z:.
    dos_set_drive(0);
    dos_set_drive(27);
    EXPECT_EQ(dos_get_drive(), 3u);
    // Once Q: is mapped the same number 17 is accepted, so the earlier refusal came from the
    // missing mapping.
    host::map_drive('Q', root);
    dos_set_drive(17);
    EXPECT_EQ(dos_get_drive(), 17u);
}

// A: and B: exist on every PC (and in DOSBox) whether or not anything is
// mapped there; with nothing there they have no free space and no files.
TEST_F(DriveTest, FloppyLettersAlwaysSelectable) {
    dos_set_drive(1);
    EXPECT_EQ(dos_get_drive(), 1u);
    EXPECT_EQ(dos_free_bytes(), 0u);
    EXPECT_EQ(dos_mkdir("A:\\GAMES"), -1);
    EXPECT_EQ(dos_chdir("A:\\"), -1);
    dos_set_drive(2);
    EXPECT_EQ(dos_get_drive(), 2u);
}

TEST_F(DriveTest, ChdirChangesTheNamedDrivesDirectoryOnly) {
    make_dir("c/GAMES");
    make_dir("d/DATA/SUB");
    host::map_drive('C', host("c"));
    host::map_drive('D', host("d"));
    ASSERT_EQ(dos_chdir("GAMES"), 0);
    ASSERT_EQ(dos_chdir("D:\\DATA"), 0);
    EXPECT_EQ(dos_get_drive(), 3u);
    EXPECT_EQ(dos_chdir("D:SUB"), 0);
    // Without a backslash after the colon, the name is relative to D:'s own directory, even while
    // C: is current.
    EXPECT_EQ(host::host_path_of("D:X"), host("d/DATA/SUB/X"));
    EXPECT_EQ(host::host_path_of("X"), host("c/GAMES/X"));
    dos_set_drive(4);
    EXPECT_EQ(host::host_path_of("X"), host("d/DATA/SUB/X"));
    EXPECT_EQ(dos_chdir("\\"), 0);
    EXPECT_EQ(host::host_path_of("X"), host("d/X"));
}

struct DirCase {
    const char* path;
    int16_t result;
};

TEST_F(DriveTest, ChdirResults) {
    make_dir("GAMES/OSTRIN2");
    make_file("GAMES/FILE", "");
    const DirCase cases[] = {
        {"C:\\GAMES\\OSTRIN2", 0},
        {"c:/games", 0},
        {"C:\\", 0},
        {"C:", 0},
        {"C:\\GAMES\\", 0},
        {"C:\\MISSING", -1},
        {"C:\\GAMES\\FILE", -1},
        {"C:\\A|B", -1},
        {"", -1},
        {"Q:\\", -1},
    };
    for (const DirCase& c : cases) {
        EXPECT_EQ(dos_chdir(c.path), c.result) << c.path;
    }
}

TEST_F(DriveTest, MkdirMakesOneLevel) {
    make_file("FILE", "");
    // Order matters: the first case makes GAMES, the next two are refused because it exists in
    // either letter case, and the fourth needs it as parent.
    const DirCase cases[] = {
        {"C:\\GAMES", 0},        {"C:\\GAMES", -1},
        {"c:\\games", -1},       {"C:\\GAMES\\OSTRIN2", 0},
        {"C:\\NEW\\DEEPER", -1}, {"C:\\FILE", -1},
        {"C:\\TRAILING\\", -1},  {"C:\\", -1},
        {"C:\\A<B", -1},         {"Q:\\GAMES", -1},
    };
    for (const DirCase& c : cases) {
        EXPECT_EQ(dos_mkdir(c.path), c.result) << c.path;
    }
    EXPECT_TRUE(std::filesystem::is_directory(host("GAMES/OSTRIN2")));
    EXPECT_FALSE(exists("NEW"));
    EXPECT_FALSE(exists("TRAILING"));
}

// A read-only host directory stands for a read-only medium (a CD-ROM).
TEST_F(DriveTest, ReadOnlyMediumRefusesNewEntries) {
    make_dir("cd");
    make_file("cd/FILE.TXT", "x");
    make_read_only("cd");
    host::map_drive('E', host("cd"));
    EXPECT_EQ(dos_mkdir("E:\\GAMES"), -1);
    EXPECT_LT(dos_create("E:\\NEW.TXT"), 0);
    // FILE.TXT keeps its own write permission, so this refusal comes from the directory holding
    // it.
    EXPECT_EQ(dos_delete("E:\\FILE.TXT"), -1);
    EXPECT_GE(dos_open_read("E:\\FILE.TXT"), 0);
}

TEST_F(DriveTest, FreeSpaceFigureSetPerDrive) {
    // Both letters share one host directory; figures one byte apart show that they are kept by
    // letter.
    host::map_drive('D', root);
    host::set_free_bytes('C', 15101012);
    host::set_free_bytes('D', 15101013);
    EXPECT_EQ(dos_free_bytes(), 15101012u);
    dos_set_drive(4);
    EXPECT_EQ(dos_free_bytes(), 15101013u);
}

// Without a figure the host's own free space is reported, at most what a
// 32-bit count holds.
TEST_F(DriveTest, RealFreeSpaceClampedTo32Bits) {
    std::filesystem::space_info space = std::filesystem::space(root);
    uint64_t expected = std::min<uint64_t>(space.available, UINT32_MAX);
    uint32_t got = dos_free_bytes();
    // Free space can change between the two readings, hence the 64 MiB tolerance.
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(expected), 64.0 * 1024 * 1024);
    EXPECT_GT(got, 0u);
}

TEST_F(DriveTest, DeleteRemovesFilesOnly) {
    make_dir("DIR");
    make_file("FILE.TXT", "x");
    make_file("LOCKED.TXT", "x");
    make_read_only("LOCKED.TXT");
    EXPECT_EQ(dos_delete("c:\\file.txt"), 0);
    EXPECT_FALSE(exists("FILE.TXT"));
    EXPECT_EQ(dos_delete("C:\\FILE.TXT"), -1);
    EXPECT_EQ(dos_delete("C:\\DIR"), -1);
    // The parent directory is still writable here, so the file's own missing write permission is
    // what must stop the delete.
    EXPECT_EQ(dos_delete("C:\\LOCKED.TXT"), -1);
    EXPECT_TRUE(exists("LOCKED.TXT"));
}

TEST_F(DriveTest, ProgramPath) {
    EXPECT_STREQ(program_path(), "");
    host::set_program_path("D:\\SETUP.EXE");
    EXPECT_STREQ(program_path(), "D:\\SETUP.EXE");
}

} // namespace
