/*
 * Runs a DOS program inside DOSBox and collects what it leaves behind. A machine description
 * becomes a configuration whose autoexec section mounts the drives, starts the program and records
 * its errorlevel. That configuration is written to the work directory and DOSBox is spawned on it
 * and waited for. Results come back through files on the host, not through the process status: the
 * errorlevel from marker files in the helper directory, mounted as Y:, and numbered dumps from a
 * directory the caller names. Both are read after the run has ended.
 */
#include "dosbox_machine.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

namespace dosbox {

namespace {

// A path as DOSBox's shell reads it: quoted when it holds a blank.
std::string shell_path(const std::string& path) {
    return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

// Gives an empty string for a file that can't be opened, the same as for an empty one.
std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string upper(std::string text) {
    for (char& ch : text) {
        // toupper is undefined for negative values, which a plain char above 127 may be, hence the
        // cast.
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return text;
}

} // namespace

std::string configuration(const Machine& machine) {
    std::ostringstream conf;
    if (machine.scripted) {
        conf << "[sdl]\noutput=surface\n";
    }
    conf << "[dosbox]\nmachine=" << (machine.mono ? "hercules" : "svga_s3") << "\nmemsize=16\n"
         << "[cpu]\ncore=normal\ncycles=max\n"
         // EMS on (DOSBox's default, written out): its EMMXXXX0 device is
         // there, as with EMM386 on a real machine.
         << "[dos]\nems=true\n";
    if (!machine.sound) {
        conf << "[mixer]\nnosound=true\n";
    }
    conf << "[sblaster]\noplmode=opl2\n[autoexec]\n";
    for (const Mount& mount : machine.mounts) {
        conf << (mount.image ? "imgmount " : "mount ") << mount.letter << " "
             << shell_path(mount.path);
        if (!mount.options.empty()) {
            conf << " " << mount.options;
        }
        conf << "\n";
    }
    // Y: is mounted after the machine's own drives, and the lines below name it outright. The
    // program then starts from start_drive.
    conf << "mount y " << shell_path(machine.helper_dir) << "\n" << machine.start_drive << ":\n";
    if (machine.scripted) {
        conf << "Y:\\KEYHELP Y:\\";
        if (machine.hold_paragraphs != 0) {
            conf << " " << machine.hold_paragraphs;
        }
        conf << "\n";
    }
    conf << machine.program << "\n";
    if (!machine.then.empty()) {
        // Without call, a batch file would not return here and the errorlevel lines below would
        // never run. They see the level left after this second command.
        conf << "Y:\\KEYHELP Y:\\THEN\\\ncall " << machine.then << "\n";
    }
    // DOSBox's shell opens a redirection before it looks at the condition,
    // so every level gets a file of its own and the true ones are not empty.
    for (int level = 0; level <= MAX_LEVEL; ++level) {
        // "if errorlevel N" holds for every level of N or more: a program ending with 2 leaves
        // text in RC0, RC1 and RC2, and RC3 upwards empty.
        conf << "if errorlevel " << level << " echo " << level << " >Y:\\RC" << level << ".TXT\n";
    }
    if (machine.scripted) {
        // Ends DOSBox itself, so that the wait in run() finishes; otherwise its shell would sit at
        // the prompt.
        conf << "exit\n";
    } else {
        conf << "echo The installer has ended. Type EXIT to close DOSBox.\n";
    }
    return conf.str();
}

int run(const Machine& machine, const std::string& work, int timeout_seconds) {
    fs::path conf = fs::path(work) / "dosbox.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // DOSBox starts.
    std::ofstream(conf, std::ios::binary) << configuration(machine);
    std::vector<std::string> args;
    if (timeout_seconds > 0) {
        args = {"timeout", std::to_string(timeout_seconds)};
    }
    args.insert(args.end(), {"dosbox", "-conf", conf.string()});
    std::vector<std::string> variables = {"HOME=" + work};
    variables.insert(variables.end(), machine.environment.begin(), machine.environment.end());
    if (machine.scripted) {
        variables.insert(variables.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
    }
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string name(*variable, strcspn(*variable, "="));
        // HOME is always replaced; SDL_ variables are dropped only for a scripted run, where they
        // could contradict the dummy drivers.
        if (name != "HOME" && (!machine.scripted || name.rfind("SDL_", 0) != 0)) {
            variables.emplace_back(*variable);
        }
    }
    // These point into the strings of args and variables, so neither vector may change until the
    // spawn is done.
    std::vector<char*> argv, envp;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    for (std::string& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string log = (fs::path(work) / "dosbox.log").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the opening of the log, since actions run in order and stderr copies whatever
    // stdout is by then.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself and does not report through errno.
    if (failed != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal can interrupt the wait while the child still runs, so only other errors give
        // up.
        if (errno != EINTR) {
            return -1;
        }
    }
    // This is the status of dosbox or timeout; death by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int exit_level(const std::string& helper_dir) {
    int level = -1;
    for (int candidate = 0; candidate <= MAX_LEVEL; ++candidate) {
        std::error_code error;
        fs::path file = fs::path(helper_dir) / ("RC" + std::to_string(candidate) + ".TXT");
        // On failure file_size returns the largest value, which is also above 0, so a missing file
        // is ruled out by error alone. The highest file with text wins, and -1 means none had any.
        if (fs::file_size(file, error) > 0 && !error) {
            level = candidate;
        }
    }
    return level;
}

std::vector<Dump> dumps(const std::string& directory) {
    std::map<std::string, fs::path> pages, cursors;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        std::string name = upper(entry.path().filename().string());
        // Four digits and then a non-digit in eight characters, such as 0007.BIN.
        bool numbered = name.size() == 8 && name.find_first_not_of("0123456789") == 4;
        if (numbered && name.substr(4) == ".BIN") {
            pages[name.substr(0, 4)] = entry.path();
        } else if (numbered && name.substr(4) == ".CUR") {
            cursors[name.substr(0, 4)] = entry.path();
        }
    }
    std::vector<Dump> result;
    // The map sorts by name, which for four digits is numeric order. A page without a cursor file
    // gets an empty cursor; a cursor without a page is left out.
    for (const auto& [number, path] : pages) {
        auto cursor = cursors.find(number);
        result.push_back(
            {read_whole(path), cursor == cursors.end() ? "" : read_whole(cursor->second)});
    }
    return result;
}

} // namespace dosbox
