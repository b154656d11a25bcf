// ostrin-setup as other tools use it: options, key scripts, screen dumps
// and exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalogue/settings.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

struct RunnerTest : ::testing::Test {
    fs::path work;

    void SetUp() override {
        work = fresh_test_directory("ostrin-runner-");
        fs::create_directories(work / "cd");
        // An MZ header, a load image of the demo's settings record and an
        // archive of the end marker alone: the installer's smallest valid
        // executable.
        const size_t image = 32 + sizeof installer_settings;
        const unsigned char header[32] = {'M',
                                          'Z',
                                          static_cast<unsigned char>(image % 512),
                                          static_cast<unsigned char>(image % 512 >> 8),
                                          static_cast<unsigned char>((image + 511) / 512),
                                          0,
                                          0,
                                          0,
                                          2};
        std::ofstream setup(work / "cd" / "setup.exe", std::ios::binary);
        setup.write(reinterpret_cast<const char*>(header), sizeof header);
        setup.write(reinterpret_cast<const char*>(&installer_settings), sizeof installer_settings);
        setup.put(0);
    }
    void TearDown() override { fs::remove_all(work); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(work / name, std::ios::binary) << text;
    }

    std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Runs the runner in the work directory; the exit code, stderr in errors.
    int run(const std::string& arguments, std::string& errors) {
        std::string command = "cd '" + work.string() + "' && '" OSTRIN_SETUP_BINARY "' " +
                              arguments + " </dev/null >stdout.txt 2>stderr.txt";
        int status = std::system(command.c_str());
        errors = read(work / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(RunnerTest, ScriptThatRunsOutEndsWithCodeThreeAndDumpsEveryWait) {
    write("none.txt", "");
    std::string errors;
    // The installer waits at the path prompt once and, with nothing left, is
    // stopped there.
    EXPECT_EQ(run("--keys none.txt --screens shots cd/setup.exe", errors), 3);
    EXPECT_NE(errors.find("key script ran out"), std::string::npos) << errors;
    EXPECT_EQ(fs::file_size(work / "shots" / "0000.bin"), 4000u);
    EXPECT_EQ(fs::file_size(work / "shots" / "0001.bin"), 4000u); // at the end
    EXPECT_FALSE(fs::exists(work / "shots" / "0002.bin"));
    // The cursor at the path prompt: shape 0607h, on row 4 (0-based 3) in
    // column 24 (0-based 23), behind "C:\GAMES\OSTRIN2\".
    EXPECT_EQ(read(work / "shots" / "0000.cur"), std::string("\x07\x06\x17\x03", 4));
    std::string rows = read(work / "shots" / "0000.txt");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 25);
    EXPECT_NE(rows.find("C:\\GAMES\\OSTRIN2\\"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(work / "drive_c")); // created for C:
}

// A second run into the same directory leaves only its own dumps there.
TEST_F(RunnerTest, ScreensOfAnEarlierRunAreReplaced) {
    write("none.txt", "");
    fs::create_directory(work / "shots");
    for (const char* name : {"0005.bin", "0005.txt", "0005.cur", "notes.txt", "12345.bin"}) {
        write("shots/" + std::string(name), "old");
    }
    std::string errors;
    EXPECT_EQ(run("--keys none.txt --screens shots cd/setup.exe", errors), 3) << errors;
    EXPECT_TRUE(fs::exists(work / "shots" / "0001.bin"));
    EXPECT_FALSE(fs::exists(work / "shots" / "0005.bin"));
    EXPECT_FALSE(fs::exists(work / "shots" / "0005.txt"));
    EXPECT_FALSE(fs::exists(work / "shots" / "0005.cur"));
    EXPECT_TRUE(fs::exists(work / "shots" / "notes.txt"));
    EXPECT_TRUE(fs::exists(work / "shots" / "12345.bin"));
}

TEST_F(RunnerTest, ExitCodeIsTheInstallersOwn) {
    write("enter.txt", "Enter\n");
    write("esc.txt", "Esc\n");
    std::string errors;
    EXPECT_EQ(run("--keys enter.txt cd/setup.exe", errors), 0) << errors;
    EXPECT_TRUE(fs::is_directory(work / "drive_c" / "GAMES" / "OSTRIN2"));
    EXPECT_EQ(run("--keys esc.txt cd/setup.exe", errors), 1) << errors;
}

TEST_F(RunnerTest, ASetupWhoseNameIsNoDosNameRunsUnderItsShortName) {
    fs::copy_file(work / "cd" / "setup.exe", work / "cd" / "my-game-setup.exe");
    fs::remove(work / "cd" / "setup.exe");
    write("enter.txt", "Enter\n");
    std::string errors;
    // The installer opens itself by its element 0, D:\MY-GAM~1.EXE.
    EXPECT_EQ(run("--keys enter.txt cd/my-game-setup.exe", errors), 0) << errors;
    EXPECT_TRUE(fs::is_directory(work / "drive_c" / "GAMES" / "OSTRIN2"));
}

// D: holds the file a link names: the drive follows no link itself.
TEST_F(RunnerTest, ALinkedSetupRunsAsTheFileItNames) {
    fs::create_symlink(work / "cd" / "setup.exe", work / "my-link.exe");
    write("enter.txt", "Enter\n");
    std::string errors;
    EXPECT_EQ(run("--keys enter.txt my-link.exe", errors), 0) << errors;
    EXPECT_TRUE(fs::is_directory(work / "drive_c" / "GAMES" / "OSTRIN2"));
}

// An installer whose load image is the settings record alone: its title,
// and the damage done to the record.
void write_installer(const fs::path& path, const char* title,
                     void (*damage)(InstallerSettings&) = nullptr) {
    InstallerSettings record = installer_settings;
    std::memset(record.title, 0, sizeof record.title); // as the packer leaves a room
    std::strcpy(record.title, title);
    if (damage != nullptr) {
        damage(record);
    }
    size_t image = 32 + sizeof record;
    unsigned char header[32] = {'M',
                                'Z',
                                static_cast<unsigned char>(image % 512),
                                static_cast<unsigned char>(image % 512 >> 8),
                                static_cast<unsigned char>((image + 511) / 512),
                                0,
                                0,
                                0,
                                2};
    std::ofstream setup(path, std::ios::binary);
    setup.write(reinterpret_cast<const char*>(header), sizeof header);
    setup.write(reinterpret_cast<const char*>(&record), sizeof record);
    setup.put(0); // the end marker
}

// The runner shows the settings of the installer it runs, as DOS would from
// its load image, and refuses the records the DOS program refuses at
// start-up; one worded otherwise than the packer words it DOS shows as it
// is, and so does the runner.
TEST_F(RunnerTest, ShowsTheInstallersOwnSettings) {
    write("none.txt", "");
    write_installer(work / "cd" / "miner.exe", "Star Miner Setup 2.0");
    std::string errors;
    EXPECT_EQ(run("--keys none.txt --screens shots cd/miner.exe", errors), 3) << errors;
    std::string rows = read(work / "shots" / "0000.txt");
    EXPECT_EQ(rows.substr(30, 20), "Star Miner Setup 2.0") << rows;

    write_installer(work / "cd" / "reworded.exe", "Star Miner Setup 2.0",
                    [](InstallerSettings& r) { r.unpacking_into[1] = 'u'; });
    EXPECT_EQ(run("--keys none.txt cd/reworded.exe", errors), 3) << errors;

    struct Case {
        void (*damage)(InstallerSettings&);
        const char* says;
    } const cases[] = {
        {[](InstallerSettings& r) { std::memset(r.title, 'T', sizeof r.title); },
         "broken.exe: its settings record is damaged"},
        {[](InstallerSettings& r) {
             std::memset(r.makeboot_format, 'F', sizeof r.makeboot_format);
         },
         "broken.exe: its settings record is damaged"},
        {[](InstallerSettings& r) { r.signature[7] = 0; }, "broken.exe: holds no installer"},
        {[](InstallerSettings& r) { r.version = 1; }, "has version 1, this build knows"},
    };
    for (const Case& c : cases) {
        write_installer(work / "cd" / "broken.exe", "Star Miner Setup 2.0", c.damage);
        EXPECT_EQ(run("--keys none.txt cd/broken.exe", errors), 2) << c.says;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(work / "drive_c" / "GAMES")) << c.says;
    }
}

// A key-script run of the demo, slowed down, stopped by Ctrl-C (SIGINT),
// SIGTERM or SIGHUP while it writes its largest file: the half-written file
// is removed, the same words say so, and the exit code is 128 + the signal.
TEST_F(RunnerTest, AStoppedRunRemovesTheFileBeingWrittenAndEndsWith128PlusTheSignal) {
    write("enter.txt", "Enter\n");
    const struct {
        int number;
        int exit_code;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        fs::remove_all(work / "drive_c");
        pid_t child = fork();
        if (child == 0) {
            if (chdir(work.c_str()) == 0 && freopen("stderr.txt", "w", stderr) != nullptr) {
                execl(OSTRIN_SETUP_BINARY, "ostrin-setup", "--keys", "enter.txt", "--slow", "40",
                      "--mute", static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        fs::path pictures = work / "drive_c" / "GAMES" / "OSTRIN2" / "PICTURES.DAT";
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(pictures) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(fs::exists(pictures)) << c.number;
        kill(child, c.number);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.number;
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
        EXPECT_FALSE(fs::exists(pictures)) << c.number;
        EXPECT_TRUE(fs::exists(work / "drive_c" / "GAMES" / "OSTRIN2" / "README.DOC")) << c.number;
        std::string errors = read(work / "stderr.txt");
        EXPECT_NE(errors.find("the installation was interrupted"), std::string::npos)
            << c.number << ": " << errors;
        EXPECT_NE(errors.find("removed the half-written " + pictures.string()), std::string::npos)
            << c.number << ": " << errors;
    }
}

TEST_F(RunnerTest, BadOptionsEndWithCodeTwo) {
    write("keys.txt", "Enter\nEntr\n");
    write("good.txt", "Enter\n");
    const char* cases[] = {
        "--bogus cd/setup.exe",
        "--blocks 3 --keys good.txt cd/setup.exe",
        "--fm maybe --keys good.txt cd/setup.exe",
        "--free C=lots --keys good.txt cd/setup.exe",
        "--drive C --keys good.txt cd/setup.exe",
        "--drive E=missing --keys good.txt cd/setup.exe",
        "--keys good.txt cd/missing.exe",
        "--keys good.txt cd", // a directory, not a SETUP.EXE
        "--drive E=good.txt --keys good.txt cd/setup.exe",
        "--keys good.txt --keys",
        "cd/setup.exe", // no terminal and no script
        "--keys good.txt --screens good.txt cd/setup.exe",
        "--keys cd cd/setup.exe",
        "--keys good.txt ''",
        "--slow 0 --keys good.txt cd/setup.exe", // the factor runs from 1 to 1000
        "--slow 1001 --keys good.txt cd/setup.exe",
    };
    std::string errors;
    for (const char* arguments : cases) {
        EXPECT_EQ(run(arguments, errors), 2) << arguments;
        EXPECT_FALSE(errors.empty()) << arguments;
    }
    EXPECT_EQ(run("--keys keys.txt cd/setup.exe", errors), 2);
    EXPECT_NE(errors.find("line 2: unknown key \"Entr\""), std::string::npos) << errors;
    EXPECT_EQ(run("--keys good.txt cd", errors), 2);
    EXPECT_NE(errors.find("cd is not a file"), std::string::npos) << errors;
}

// A key script that is no file, or far too large, is refused at once
// rather than read for ever.
TEST_F(RunnerTest, KeyScriptsThatAreNoFilesAreRefusedAtOnce) {
    ASSERT_EQ(mkfifo((work / "pipe").c_str(), 0600), 0);
    std::ofstream(work / "huge.txt") << "";
    fs::resize_file(work / "huge.txt", (16 << 20) + 1);
    const struct {
        const char* keys;
        const char* says;
    } cases[] = {
        {"/dev/zero", "is not a regular file; a key script is a file"},
        {"pipe", "is not a regular file; a key script is a file"},
        {"huge.txt", "is 16777217 bytes, more than a key script holds (at most 16777216)"},
    };
    std::string errors;
    for (const auto& c : cases) {
        EXPECT_EQ(run(std::string("--keys ") + c.keys + " cd/setup.exe", errors), 2) << c.keys;
        EXPECT_NE(errors.find(c.says), std::string::npos) << c.keys << ": " << errors;
    }
}

// A SETUP.EXE that is missing or no DOS program is named before anything of
// the run is made (no ./drive_c, no prompt), with a key script and without a
// terminal alike, in the words the packer uses for the same file.
TEST_F(RunnerTest, ASetupThatCannotRunIsRefusedBeforeAnythingIsCreated) {
    write("good.txt", "Enter\n");
    std::ofstream(work / "cd" / "text.exe") << "hello, this is no program\n";
    const unsigned char short_image[32] = {'M', 'Z', 0, 0, 4, 0, 0, 0, 2, 0}; // 2048 bytes
    std::ofstream(work / "cd" / "short.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(short_image), sizeof short_image);
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"cd/missing.exe", "ostrin-setup: no such file: cd/missing.exe\n"},
        {"cd/text.exe", "ostrin-setup: cd/text.exe: not an MZ executable\n"},
        {"cd/short.exe", "ostrin-setup: cd/short.exe: executable is shorter (32 bytes) than its "
                         "load image (2048 bytes)\n"},
    };
    std::string errors;
    for (const auto& c : cases) {
        for (std::string keys : {"", "--keys good.txt "}) {
            EXPECT_EQ(run(keys + c.file, errors), 2) << keys << c.file;
            EXPECT_EQ(errors.rfind(c.says, 0), 0u) << keys << c.file << ": " << errors;
            EXPECT_FALSE(fs::exists(work / "drive_c")) << keys << c.file;
        }
    }
}

// A key-script run without --slow passes no time but its !ticks: --wav then
// says that the tune is not in the file; with --slow it is, and nothing is said.
TEST_F(RunnerTest, AWavOfAKeyScriptRunWithoutSlowSaysSo) {
    write("enter.txt", "Enter\n");
    const struct {
        const char* arguments;
        bool warned;
    } cases[] = {{"--keys enter.txt --wav run.wav cd/setup.exe", true},
                 {"--keys enter.txt --wav run.wav --slow 1 --mute cd/setup.exe", false}};
    std::string errors;
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.arguments, errors), 0) << c.arguments;
        EXPECT_EQ(errors.find("--wav: a key-script run takes no time without --slow") !=
                      std::string::npos,
                  c.warned)
            << c.arguments << ": " << errors;
        EXPECT_TRUE(fs::exists(work / "run.wav")) << c.arguments;
    }
}

// A recording cut short by a full disk (here a file size limit) is removed,
// not left behind as if it were one.
TEST_F(RunnerTest, ARecordingCutShortIsRemoved) {
    write("ticks.txt", "!ticks 200\nEnter\n"); // about 11 s of sound: 1 MB
    std::string command = "cd '" + work.string() +
                          "' && bash -c \"trap '' XFSZ; ulimit -f 8; '" OSTRIN_SETUP_BINARY
                          "' --keys ticks.txt --wav run.wav cd/setup.exe\" 2>stderr.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4) << read(work / "stderr.txt");
    EXPECT_NE(read(work / "stderr.txt").find("--wav: cannot write run.wav"), std::string::npos);
    EXPECT_FALSE(fs::exists(work / "run.wav"));
}

// Help and version are answers, not errors: stdout, exit code 0, and no run.
TEST_F(RunnerTest, HelpAndVersionGoToStdoutWithCodeZero) {
    const struct {
        const char* arguments;
        const char* starts;
    } cases[] = {{"--help", "usage: ostrin-setup"},
                 {"-h", "usage: ostrin-setup"},
                 {"--version", "ostrin-setup "}};
    std::string errors;
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.arguments, errors), 0) << c.arguments;
        EXPECT_EQ(errors, "") << c.arguments;
        EXPECT_EQ(read(work / "stdout.txt").rfind(c.starts, 0), 0u) << c.arguments;
        EXPECT_FALSE(fs::exists(work / "drive_c")) << c.arguments;
    }
}

TEST_F(RunnerTest, OutputThatCannotBeWrittenEndsWithCodeFour) {
    write("enter.txt", "Enter\n");
    // Outputs that cannot be created are found before the run, a full disk
    // when the output is written.
    struct Case {
        const char* output;
        bool installs; // the run went ahead: the failure was found at the end
    };
    const Case cases[] = {{"--screens /proc/ostrin", false},
                          {"--dro missing/run.dro", false},
                          {"--wav missing/run.wav", false},
                          {"--dro /dev/full", true},
                          {"--wav /dev/full", true}};
    std::string errors;
    for (const Case& c : cases) {
        fs::remove_all(work / "drive_c");
        EXPECT_EQ(run("--keys enter.txt " + std::string(c.output) + " cd/setup.exe", errors), 4)
            << c.output;
        EXPECT_NE(errors.find("cannot write"), std::string::npos) << errors;
        EXPECT_EQ(fs::exists(work / "drive_c" / "GAMES"), c.installs) << c.output;
    }
}

} // namespace
