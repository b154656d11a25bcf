// DOS path normalisation and its mapping onto the host directory.
#include "dos_fixture.h"
#include "dos_internal.h"

namespace {

struct NameCase {
    const char* path;
    const char* expected; // canonical "X:\PATH", or "" when DOS refuses it
    uint8_t error;        // the DOS error code when refused
};

// C: and D: mapped; the current drive is C:, C:'s current directory
// \GAMES\OSTRIN2, D:'s \DATA.
const NameCase name_cases[] = {
    {"C:\\GAMES\\OSTRIN2\\", "C:\\GAMES\\OSTRIN2", 0},
    {"c:/games/ostrin2/setup.exe", "C:\\GAMES\\OSTRIN2\\SETUP.EXE", 0},
    {"README.TXT", "C:\\GAMES\\OSTRIN2\\README.TXT", 0},
    {"..\\SAVE", "C:\\GAMES\\SAVE", 0},
    {".\\A\\.\\B", "C:\\GAMES\\OSTRIN2\\A\\B", 0},
    {"...\\X", "C:\\X", 0},
    {"\\X", "C:\\X", 0},
    {"D:FILE", "D:\\DATA\\FILE", 0},
    {"d:..\\FILE", "D:\\FILE", 0},
    {"C:", "C:\\GAMES\\OSTRIN2", 0},
    // Nothing climbs out of the drive: above the root is the root.
    {"..\\..\\..\\..\\ETC\\PASSWD", "C:\\ETC\\PASSWD", 0},
    {"C:\\..\\..\\OUT", "C:\\OUT", 0},
    {"C:\\GAMES\\..\\..\\..", "C:\\", 0},
    // Long names are cut to 8.3 without a word.
    {"C:\\LONGDIRECTORY\\LONGFILENAME.TEXT", "C:\\LONGDIRE\\LONGFILE.TEX", 0},
    {"C:\\ABCDEFGHIJ.X", "C:\\ABCDEFGH.X", 0},
    {"C:\\NAME.", "C:\\NAME", 0},
    // DOSBox drops spaces and accepts +.
    {"C:\\MY GAMES\\", "C:\\MYGAMES", 0},
    {"C:\\A+B\\$#@!%{}`~_-&'^()", "C:\\A+B\\$#@!%{}`", 0},
    {"C:\\~_-&'^()\\X.$", "C:\\~_-&'^()\\X.$", 0},
    // Wildcards are no name characters to FreeDOS (DOSBox takes them).
    {"C:\\A*B", "", 3},
    {"C:\\A?B\\X", "", 3},
    {"C:\\*.?", "", 3},
    // Refused.
    {"", "", 2},
    {" C:\\X", "", 2},
    {"C:\\A.B.C", "", 2},
    {"C:\\A.B.C\\X", "", 3},
    {"C:\\A\"B", "", 3},
    {"C:\\A<B", "", 3},
    {"C:\\A>B", "", 3},
    {"C:\\A|B", "", 3},
    {"C:\\A:B", "", 3},
    {"C:\\A;B", "", 3},
    {"C:\\A,B", "", 3},
    {"C:\\A=B", "", 3},
    {"C:\\[AB]", "", 3},
    {"C:\\A\tB", "", 3},
    {"C:\\A\x01", "", 3},
    {"C:\\\x80", "", 3},
    {"Q:\\X", "", 3},
    {"1:\\X", "", 3},
};

class NameTest : public DosTest {};

TEST_F(NameTest, NormalisesAsDos) {
    make_dir("GAMES/OSTRIN2");
    make_dir("DATA");
    host::map_drive('D', host("DATA/.."));
    ASSERT_EQ(dos_chdir("C:\\GAMES\\OSTRIN2"), 0);
    ASSERT_EQ(dos_chdir("D:\\DATA"), 0);
    for (const NameCase& c : name_cases) {
        hostdos::DosName name;
        uint8_t error = hostdos::make_name(c.path, name);
        std::string got;
        if (error == 0) {
            got = std::string(1, static_cast<char>('A' + name.drive)) + ":\\" + name.path;
        }
        EXPECT_EQ(got, c.expected) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

// The longest path DOS takes below the drive is 79 characters.
TEST_F(NameTest, PathLengthLimit) {
    std::string path = "C:\\";
    while (path.size() < 2 + 79) {
        path += path.size() % 9 == 2 ? '\\' : 'A';
    }
    hostdos::DosName name;
    EXPECT_EQ(hostdos::make_name(path.c_str(), name), 0) << path;
    path += 'A';
    EXPECT_EQ(hostdos::make_name(path.c_str(), name), hostdos::ERR_PATH_NOT_FOUND) << path;
}

TEST_F(NameTest, MatchesHostNamesWithoutRegardToCase) {
    make_dir("Games/ostrin2");
    make_file("Games/ostrin2/ReadMe.txt", "hello");
    EXPECT_EQ(host::host_path_of("C:\\GAMES\\OSTRIN2\\README.TXT"),
              host("Games/ostrin2/ReadMe.txt"));
    int16_t handle = dos_open_read("c:\\games\\OSTRIN2\\readme.TXT");
    ASSERT_GE(handle, 0);
    char text[8] = {};
    EXPECT_EQ(dos_read(handle, text, sizeof text), 5);
    EXPECT_STREQ(text, "hello");
    dos_close(handle);
}

// Changes another program makes to a directory are seen at the next
// lookup: early in a run (when a lookup reads the directory), after many
// lookups (when the listing is kept and watched), and after the program's
// own entries (when the listing is kept by the directory's time stamp,
// right after an entry of its own moved it); both where the file system
// stamps finely and where the lookups take the other way. Of two
// spellings the first in byte order is taken.
TEST_F(NameTest, LookupsSeeChangesMadeOutside) {
    enum Before { NOTHING, MANY_LOOKUPS, OWN_ENTRIES };
    const struct {
        const char* phase;
        Before before;
    } phases[] = {
        {"early", NOTHING},
        {"after many lookups", MANY_LOOKUPS},
        {"after the program's own entries", OWN_ENTRIES},
    };
    for (bool stamped : {true, false}) {
        hostdos::allow_stamped_listings(stamped);
        int made = 0;
        for (const auto& phase : phases) {
            std::string label = std::string(phase.phase) + (stamped ? ", stamped" : "");
            make_dir("Games");
            for (int i = 0; phase.before == MANY_LOOKUPS && i < 2000; ++i) {
                host::host_path_of("C:\\GAMES\\MISSING.TXT");
            }
            auto own_entry = [&] {
                if (phase.before == OWN_ENTRIES) {
                    std::string name = "C:\\GAMES\\OWN" + std::to_string(made++) + ".DAT";
                    int16_t handle = dos_create(name.c_str());
                    ASSERT_GE(handle, 0);
                    dos_close(handle);
                }
            };
            for (int i = 0; i < 4; ++i) {
                own_entry();
            }
            EXPECT_EQ(host::host_path_of("C:\\GAMES\\LATE.TXT"), host("Games/LATE.TXT")) << label;
            own_entry();
            make_file("Games/Late.txt", "late");
            EXPECT_EQ(host::host_path_of("C:\\GAMES\\LATE.TXT"), host("Games/Late.txt")) << label;
            own_entry();
            std::filesystem::rename(host("Games/Late.txt"), host("Games/late.TXT"));
            EXPECT_EQ(host::host_path_of("C:\\GAMES\\LATE.TXT"), host("Games/late.TXT")) << label;
            own_entry();
            make_file("Games/LATE.txt", "twin");
            EXPECT_EQ(host::host_path_of("C:\\GAMES\\LATE.TXT"), host("Games/LATE.txt")) << label;
            own_entry();
            std::filesystem::remove(host("Games/LATE.txt"));
            std::filesystem::remove(host("Games/late.TXT"));
            EXPECT_EQ(host::host_path_of("C:\\GAMES\\LATE.TXT"), host("Games/LATE.TXT")) << label;
        }
    }
    hostdos::allow_stamped_listings(true);
}

TEST_F(NameTest, CreatesNamesUpperCase) {
    make_dir("Games");
    ASSERT_EQ(dos_mkdir("c:\\games\\ostrin2"), 0);
    int16_t handle = dos_create("c:\\games\\ostrin2\\config.qzi");
    ASSERT_GE(handle, 0);
    dos_close(handle);
    EXPECT_TRUE(exists("Games/OSTRIN2/CONFIG.QZI"));
    EXPECT_EQ(host::host_path_of("C:\\GAMES\\NEW.TXT"), host("Games/NEW.TXT"));
    EXPECT_EQ(host::host_path_of("C:\\NOWHERE\\NEW.TXT"), "");
}

TEST_F(NameTest, AFileOfTheRootIsShownUnderItsDosName) {
    struct ShownCase {
        const char* host_name;
        const char* dos_name;
    };
    const ShownCase cases[] = {
        {"setup.exe", "SETUP.EXE"},       // an 8.3 name stays itself
        {"install1.exe", "INSTALL1.EXE"}, // eight characters are still one
        {"gamedata", "GAMEDATA"},
        {"install12.exe", "INSTAL~1.EXE"},
        {"Install.Ex", "INSTALL.EX"},
        {"README", "README"},
        {"my-game-setup.exe", "MY-GAM~1.EXE"},
        {"setup.html", "SETUP~1.HTM"},
        {"ab.c.exe", "ABC~1.EXE"},       // dots but the last dropped
        {"my game.exe", "MYGAME~1.EXE"}, // and blanks
        {"game[1].exe", "GAME_1~1.EXE"}, // characters DOS refuses become _
        {"Über.exe", "__BER~1.EXE"},
    };
    for (const ShownCase& c : cases) {
        make_file(c.host_name, c.host_name);
        EXPECT_EQ(host::show_file_in_root('C', c.host_name), c.dos_name) << c.host_name;
        int16_t handle = dos_open_read((std::string("C:\\") + c.dos_name).c_str());
        ASSERT_GE(handle, 0) << c.host_name;
        char text[32] = {};
        dos_read(handle, text, sizeof text - 1);
        EXPECT_STREQ(text, c.host_name);
        dos_close(handle);
    }
}

// What the FreeDOS kernel does not make a directory: a device's name, a
// directory whose full path passes 66 characters, a name with a wildcard;
// nor enters: a device's name, even over a host directory of that name.
TEST_F(NameTest, DirectoriesDosDoesNotMakeOrEnter) {
    const std::string deep = "C:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF";
    make_dir("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF");
    const struct {
        std::string path;
        int16_t result;
        const char* host; // what the host then holds, or nullptr for nothing
    } cases[] = {
        {"C:\\CON", -1, nullptr},
        {"C:\\EMMXXXX0.DIR", -1, nullptr},
        {"C:\\A*B", -1, nullptr},
        {"C:\\CONFIG", 0, "CONFIG"},
        {"C:\\COM10", 0, "COM10"},
        {deep + "\\GGGGGGGG", 0, "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG"},
        {deep + "\\GGGGGGGG\\H", -1, nullptr},
        // Cut to eight characters: the directory just made.
        {deep + "\\GGGGGGGGG", -1,
         "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos_mkdir(c.path.c_str()), c.result) << c.path;
        if (c.host != nullptr) {
            EXPECT_TRUE(exists(c.host)) << c.path;
        }
    }
    EXPECT_FALSE(exists("CON"));
    EXPECT_FALSE(exists("EMMXXXX0.DIR"));
    EXPECT_FALSE(exists("A*B"));
    EXPECT_FALSE(exists("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/H"));
    make_dir("NUL");
    EXPECT_EQ(dos_chdir("C:\\NUL"), -1);
    EXPECT_EQ(dos_chdir("C:\\CONFIG"), 0);
}

TEST_F(NameTest, NothingLandsOutsideTheDrive) {
    make_dir("inner");
    host::map_drive('E', host("inner"));
    int16_t handle = dos_create("E:\\..\\..\\ESCAPED.TXT");
    ASSERT_GE(handle, 0);
    dos_close(handle);
    EXPECT_TRUE(exists("inner/ESCAPED.TXT"));
    EXPECT_FALSE(exists("ESCAPED.TXT"));
    EXPECT_EQ(dos_mkdir("E:\\..\\UP"), 0);
    EXPECT_TRUE(exists("inner/UP"));
}

} // namespace
