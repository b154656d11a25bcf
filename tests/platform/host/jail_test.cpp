// A drive is a jail: nothing done through it reads or writes outside its
// directory, whatever links the directory holds.
#include "dos_fixture.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// C: is the drive's directory inside the test's own; OUTSIDE lies beside it.
class JailTest : public DosTest {
  protected:
    void SetUp() override {
        DosTest::SetUp();
        make_dir("drive");
        make_dir("outside");
        make_file("outside/VICTIM.TXT", "outside");
        host::map_drive('C', host("drive"));
    }
    std::string victim() const { return read_file("outside/VICTIM.TXT"); }
    void link(const std::string& target, const std::string& name) const {
        fs::create_symlink(target, host(name));
    }
};

TEST_F(JailTest, LinkedDirectoryIsNeitherEnteredNorMade) {
    // Absolute, relative, and to a directory inside the drive: none is followed.
    make_dir("drive/REAL");
    link(host("outside"), "drive/GAMES");
    link("../outside", "drive/UP");
    link("REAL", "drive/INSIDE");
    for (const char* dir : {"C:\\GAMES", "C:\\UP", "C:\\INSIDE"}) {
        std::string below = std::string(dir) + "\\OSTRIN2";
        std::string file = std::string(dir) + "\\VICTIM.TXT";
        EXPECT_EQ(dos_chdir(dir), -1) << dir;
        EXPECT_EQ(dos_mkdir(dir), -1) << dir;
        EXPECT_EQ(dos_mkdir(below.c_str()), -1) << dir;
        EXPECT_EQ(dos_create(file.c_str()), -1) << dir;
        EXPECT_EQ(dos_open_read(file.c_str()), -1) << dir;
        EXPECT_EQ(dos_delete(file.c_str()), -1) << dir;
    }
    EXPECT_EQ(victim(), "outside");
    EXPECT_EQ(std::distance(fs::directory_iterator(host("outside")), {}), 1);
}

// A link or a second hard link named like a file the installer writes:
// the name gets a new file of its own, the file outside stays as it was.
TEST_F(JailTest, CreateReplacesLinksInsteadOfWritingThroughThem) {
    link(host("outside/VICTIM.TXT"), "drive/README.DOC");
    link(host("outside/MISSING.TXT"), "drive/ORDER.DOC");
    fs::create_hard_link(host("outside/VICTIM.TXT"), host("drive/GAME.DAT"));
    for (const char* name : {"C:\\README.DOC", "C:\\ORDER.DOC", "c:\\game.dat"}) {
        int16_t handle = dos_create(name);
        ASSERT_GE(handle, 0) << name;
        EXPECT_EQ(dos_write(handle, "game", 4), 4) << name;
        dos_close(handle);
    }
    EXPECT_EQ(victim(), "outside");
    EXPECT_FALSE(exists("outside/MISSING.TXT"));
    for (const char* name : {"drive/README.DOC", "drive/ORDER.DOC", "drive/GAME.DAT"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(host(name)))) << name;
        EXPECT_EQ(read_file(name), "game") << name;
    }
    EXPECT_EQ(fs::hard_link_count(host("outside/VICTIM.TXT")), 1u);
}

// Reading through a link would read outside; deleting one removes the link.
TEST_F(JailTest, LinkedFileIsNotReadAndDeletingItKeepsItsTarget) {
    link(host("outside/VICTIM.TXT"), "drive/HIMEM.SYS");
    EXPECT_EQ(dos_open_read("C:\\HIMEM.SYS"), -1);
    EXPECT_EQ(dos_delete("C:\\HIMEM.SYS"), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(host("drive/HIMEM.SYS"))));
    EXPECT_EQ(victim(), "outside");
}

// Names are found in any case also after the directory changed behind the
// simulated DOS's back, by this program or another.
TEST_F(JailTest, ChangesMadeOnTheHostAreSeenAtOnce) {
    make_dir("drive/GAMES");
    EXPECT_EQ(dos_open_read("C:\\GAMES\\NEW.TXT"), -1);
    make_file("drive/GAMES/new.txt", "1");
    int16_t handle = dos_open_read("C:\\GAMES\\NEW.TXT");
    EXPECT_GE(handle, 0);
    dos_close(handle);
    fs::rename(host("drive/GAMES/new.txt"), host("drive/GAMES/Other.txt"));
    EXPECT_EQ(dos_open_read("C:\\GAMES\\NEW.TXT"), -1);
    handle = dos_create("C:\\GAMES\\OTHER.TXT");
    EXPECT_GE(handle, 0);
    dos_close(handle);
    EXPECT_TRUE(exists("drive/GAMES/Other.txt")) << "the host's spelling is kept";
    EXPECT_EQ(std::distance(fs::directory_iterator(host("drive/GAMES")), {}), 1);
}

// The directory's index follows a rename on the host: the name renamed away
// is gone, another spelling of it made afterwards is found by the DOS name,
// and of two spellings the one first in byte order is opened, whatever the
// order they were made in.
TEST_F(JailTest, TheIndexFollowsARenameOnTheHost) {
    make_dir("drive/GAMES");
    make_file("drive/GAMES/new.txt", "first");
    auto contents = [](const char* path) {
        int16_t handle = dos_open_read(path);
        char text[16] = {};
        if (handle >= 0) {
            dos_read(handle, text, sizeof text - 1);
            dos_close(handle);
        }
        return std::string(text);
    };
    EXPECT_EQ(contents("C:\\GAMES\\NEW.TXT"), "first");
    fs::rename(host("drive/GAMES/new.txt"), host("drive/GAMES/away.bin"));
    make_file("drive/GAMES/New.Txt", "second");
    EXPECT_EQ(contents("C:\\GAMES\\NEW.TXT"), "second");
    EXPECT_EQ(contents("C:\\GAMES\\AWAY.BIN"), "first");
    make_file("drive/GAMES/NEW.txt", "third");
    EXPECT_EQ(contents("C:\\GAMES\\NEW.TXT"), "third");
    fs::rename(host("drive/GAMES/NEW.txt"), host("drive/GAMES/nEW.txt"));
    EXPECT_EQ(contents("C:\\GAMES\\NEW.TXT"), "second");
}

} // namespace
