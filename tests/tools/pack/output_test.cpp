// The files the packer writes (build's SETUP.EXE, lzh's archive, extract's
// files) when the run is stopped by a signal, when the last write fails, and
// the mode they get.
#include "pack_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pack_test;

namespace {

// Starts ostrin-pack with args in the background, with writes past
// size_limit bytes failing (SIGXFSZ ignored, so that they fail with EFBIG)
// and the given umask.
pid_t start_pack(const std::vector<std::string>& args, rlim_t size_limit = RLIM_INFINITY,
                 mode_t mask = 022) {
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv = {const_cast<char*>(PACK_TOOL)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {size_limit, size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
        umask(mask);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(127);
        execv(PACK_TOOL, argv.data());
        _exit(127);
    }
    return child;
}

int wait_status(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

bool has_partial(const fs::path& directory) {
    std::error_code ignored;
    for (const auto& item : fs::recursive_directory_iterator(directory, ignored))
        if (item.path().filename().string().find(".partial-") != std::string::npos)
            return true;
    return false;
}

// A game of one file that is stored (random bytes do not pack), and its
// SETUP.EXE; a large one takes a while in every command.
struct LargeGame {
    fs::path root = scratch_dir();
    fs::path game = root / "game", setup = root / "S.EXE";
    explicit LargeGame(size_t bytes = 24 << 20) {
        write_bytes(game / "LARGE.BIN", random_bytes(bytes, 3));
        Outcome built = pack_tool("build -o " + quote(setup) + " " + quote(game));
        EXPECT_EQ(built.exit_code, 0) << built.output;
    }
};

struct Command {
    const char* name;
    std::vector<std::string> args;
    fs::path output; // the file the command replaces; an earlier one is there
};

std::vector<Command> commands(const LargeGame& g) {
    return {
        {"build",
         {"build", "-o", (g.root / "NEW.EXE").string(), g.game.string()},
         g.root / "NEW.EXE"},
        {"lzh", {"lzh", g.setup.string(), (g.root / "S.LZH").string()}, g.root / "S.LZH"},
        {"extract",
         {"extract", g.setup.string(), (g.root / "out").string()},
         g.root / "out" / "LARGE.BIN"},
    };
}

const Bytes OLD = {'o', 'l', 'd'};

// The command started and stopped (SIGSTOP) while its temporary file
// exists, so that a signal comes before it can finish; its process id, or
// 0 when every try ended before the poll saw the file (a busy machine may
// not run the poll in that window: such a try says nothing and is made again).
pid_t stopped_while_writing(const Command& c, const fs::path& root) {
    for (int tries = 0; tries < 20; ++tries) {
        pid_t child = start_pack(c.args);
        bool ended = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!has_partial(root) && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!ended) {
            kill(child, SIGSTOP);
            if (has_partial(root))
                return child;
            kill(child, SIGKILL);
            wait_status(child);
        }
        write_bytes(c.output, OLD);
    }
    return 0;
}

// Stopped by Ctrl-C, SIGTERM or SIGHUP while it writes, each command removes
// its temporary file and ends by that signal; the earlier file stays.
TEST(Output, ASignalRemovesThePartialFileAndEndsTheCommand) {
    LargeGame g;
    for (const Command& c : commands(g)) {
        for (int number : {SIGINT, SIGTERM, SIGHUP}) {
            std::string what = std::string(c.name) + " signal " + std::to_string(number);
            write_bytes(c.output, OLD);
            pid_t child = stopped_while_writing(c, g.root);
            ASSERT_GT(child, 0) << what << ": never caught while its temporary file existed";
            kill(child, number);
            kill(child, SIGCONT);
            int status = wait_status(child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number)
                << what << ": status " << status;
            EXPECT_FALSE(has_partial(g.root)) << what;
            EXPECT_TRUE(read_bytes(c.output) == OLD) << what;
        }
    }
}

// Writes failing near the end (a file-size limit just under the output's
// size, down to the last byte that the final flush writes) fail the command
// and leave neither the output nor a temporary file.
TEST(Output, ALastWriteThatFailsLeavesNoOutput) {
    LargeGame g(300000);
    for (const Command& c : commands(g)) {
        pid_t whole = start_pack(c.args);
        ASSERT_EQ(wait_status(whole), 0) << c.name;
        rlim_t size = static_cast<rlim_t>(fs::file_size(c.output));
        for (rlim_t limit : {size - 1, size - 1000, size / 2}) {
            std::string what = std::string(c.name) + " limit " + std::to_string(limit);
            fs::remove(c.output);
            int status = wait_status(start_pack(c.args, limit));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
                << what << ": status " << status;
            EXPECT_FALSE(fs::exists(c.output)) << what;
            EXPECT_FALSE(has_partial(g.root)) << what;
        }
    }
}

// The outputs get the mode a new file gets: 0666 less the umask.
TEST(Output, ModeIsReadWriteLessTheUmask) {
    fs::path root = scratch_dir();
    write_bytes(root / "game" / "A.TXT", english_text(3000, 4));
    fs::path setup = root / "S.EXE";
    for (mode_t mask : {00, 022, 027, 077, 0222}) {
        std::vector<Command> all = {
            {"build", {"build", "-o", setup.string(), (root / "game").string()}, setup},
            {"lzh", {"lzh", setup.string(), (root / "S.LZH").string()}, root / "S.LZH"},
            {"extract",
             {"extract", setup.string(), (root / "out").string()},
             root / "out" / "A.TXT"},
        };
        for (const Command& c : all) {
            std::string what = std::string(c.name) + " umask " + std::to_string(mask);
            fs::remove(c.output);
            ASSERT_EQ(wait_status(start_pack(c.args, RLIM_INFINITY, mask)), 0) << what;
            struct stat file;
            ASSERT_EQ(stat(c.output.c_str(), &file), 0) << what;
            EXPECT_EQ(file.st_mode & 07777, 0666 & ~mask) << what;
            if (c.output == setup)
                chmod(setup.c_str(), 0644); // lzh and extract read it
        }
    }
}

} // namespace
