/*
 * Runs the installer on DOSBox or FreeDOS and turns the outcome into the runner's exit code.
 * run_on_machine first checks what can be checked without a machine, then makes a temporary work
 * directory and hands it to one of two back ends: DOSBox through the dosbox module, FreeDOS
 * through a Python child process. Both report where the screen dumps lie, inside the work
 * directory, so the dumps are saved before it is removed. Some failures end the process on the
 * spot, others come back as exit codes.
 */
#include "machine_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data_files.h"
#include "dosbox_machine.h"
#include "key_binary.h"
#include "key_script.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

// The FreeDOS helper's exit status is returned unchanged and compared with these values, so its
// numbers have to agree with them.
enum { EXIT_REFUSED = 2, EXIT_SCRIPT_RAN_OUT = 3, EXIT_OUTPUT_FAILED = 4, EXIT_MACHINE_FAILED = 5 };

// For what the user can put right by other options, hence the pointer to --help. It never returns,
// so callers go on without a check.
[[noreturn]] void refuse(const std::string& message) {
    fprintf(stderr, "ostrin-setup: %s\n(see ostrin-setup --help)\n", message.c_str());
    exit(EXIT_REFUSED);
}

[[noreturn]] void machine_failed(const std::string& message) {
    fprintf(stderr, "ostrin-setup: %s\n", message.c_str());
    exit(EXIT_MACHINE_FAILED);
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A variable that is set but empty counts as no display.
bool display_present() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// A helper the installed runner carries, else the build's.
std::string helper(const std::string& name, const std::string& build_path) {
    std::string path = data_file(name, build_path);
    if (path.empty()) {
        machine_failed("the machine's helper " + name + " is missing (looked in " +
                       installed_data_directory() + " and at " + build_path + ")");
    }
    return path;
}

// mkdtemp writes the name it chose over the six X's in pattern itself, so the string returned is
// the real directory, such as /tmp/ostrin-dosbox- with six characters after it.
std::string make_work_directory(const std::string& machine) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ostrin-" +
                          machine + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        machine_failed("cannot make a directory for the machine: " + pattern);
    }
    return pattern;
}

// Keeps the last 2000 bytes, where the reason for a failure is most likely to be; a missing log
// gives an empty tail.
std::string log_tail(const fs::path& log) {
    std::string text = read_whole(log.string());
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// The helper directory is the exchange with the machine: the compiled keys and KEYHELP.COM go in
// before the start, the exit level and dumps are read from it afterwards. dump_directory is set
// only when the installer's own exit level was found.
int run_dosbox(const MachineRun& run, const std::string& work, std::string& dump_directory) {
    dosbox::Machine machine;
    machine.helper_dir = (fs::path(work) / "y").string();
    fs::create_directories(machine.helper_dir);
    machine.scripted = !run.keys.empty();
    if (machine.scripted) {
        // DOSBox mounts its drives before the program starts and cannot
        // change one while it runs.
        std::vector<keyscript::Item> items;
        std::string reason;
        // The result is not needed: this pass only looks for disk changes, and compile_key_script
        // below reports its own error.
        keyscript::parse(read_whole(run.keys), items, reason);
        for (const keyscript::Item& item : items) {
            if (item.kind == keyscript::ItemKind::INSERT && !item.directory.empty()) {
                refuse(run.keys + ": line " + std::to_string(item.line) +
                       ": the DOSBox machine cannot change a disk while the installer runs "
                       "(--machine=freedos can, from a disk set's images)");
            }
        }
        std::vector<uint8_t> keys;
        std::string error;
        if (!compile_key_script(read_whole(run.keys), keys, error)) {
            refuse(run.keys + ": " + error);
        }
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // KEYS.BIN before DOSBox starts.
        std::ofstream(fs::path(machine.helper_dir) / "KEYS.BIN", std::ios::binary)
            .write(reinterpret_cast<const char*>(keys.data()),
                   static_cast<std::streamsize>(keys.size()));
        fs::copy_file(helper("KEYHELP.COM", OSTRIN_KEYHELP),
                      fs::path(machine.helper_dir) / "KEYHELP.COM");
    }
    machine.sound = !machine.scripted;
    machine.mono = run.mono;
    for (const auto& [letter, directory] : run.drives) {
        machine.mounts.push_back({letter, directory, "", false});
    }
    // D: is always the directory of SETUP.EXE. The caller refuses a --drive for D, so the letter
    // is not mounted twice.
    machine.mounts.push_back({'D', fs::path(run.setup).parent_path().string(), "", false});
    machine.program = run.program;
    int status = dosbox::run(machine, work, 0);
    // Two results are kept apart: status tells whether DOSBox itself ran properly, exit_level what
    // the installer returned inside it. A negative level means that the installer left none.
    if (status != 0) {
        machine_failed("DOSBox failed (status " + std::to_string(status) + "; its files: " + work +
                       "):\n" + log_tail(fs::path(work) / "dosbox.log"));
    }
    int level = dosbox::exit_level(machine.helper_dir);
    if (level < 0) {
        machine_failed("DOSBox ended before the installer did");
    }
    dump_directory = machine.helper_dir;
    return level;
}

// The FreeDOS boot diskette: --freedos-disk, else OSTRIN_FREEDOS_DISK.
std::string freedos_disk(const MachineRun& run) {
    // The option wins over the environment variable, and an empty variable counts as none.
    std::string disk = run.freedos_disk;
    if (disk.empty() && getenv("OSTRIN_FREEDOS_DISK") != nullptr) {
        disk = getenv("OSTRIN_FREEDOS_DISK");
    }
    if (disk.empty()) {
        refuse("--machine=freedos boots FreeDOS from a 1.44 MB boot diskette image: give it "
               "with --freedos-disk=IMG or in OSTRIN_FREEDOS_DISK");
    }
    std::error_code error;
    if (!fs::is_regular_file(disk, error)) {
        refuse("no FreeDOS boot diskette at " + disk);
    }
    return disk;
}

// Builds the command line for freedos_run.py, runs it as a child and waits. The child's exit
// status becomes the result.
int run_freedos(const MachineRun& run, const std::string& disk, const std::string& work,
                std::string& dump_directory) {
    dump_directory = (fs::path(work) / "dumps").string();
    std::vector<std::string> args = {"python3",   helper("freedos_run.py", OSTRIN_FREEDOS_RUN),
                                     "--boot",    disk,
                                     "--probe",   helper("FDPROBE.COM", OSTRIN_FDPROBE),
                                     "--setup",   run.setup,
                                     "--program", run.program,
                                     "--work",    work};
    for (const auto& [letter, directory] : run.drives) {
        args.insert(args.end(), {"--drive", std::string(1, letter) + "=" + directory});
    }
    if (!run.keys.empty()) {
        // The runner itself runs the same keys on the simulated PC first,
        // which tells the machine's key waits (freedos_run.py).
        std::error_code error;
        fs::path self = fs::read_symlink("/proc/self/exe", error);
        // Dumps are asked for only with a key script, the same condition under which
        // run_on_machine accepts --screens.
        args.insert(args.end(), {"--keys", run.keys, "--dumps", dump_directory});
        if (!error) {
            args.insert(args.end(), {"--runner", self.string()});
        }
    }
    // These pointers lead into the strings of args, so args must not change from here on. execvp
    // needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // execvp returns only when it fails. The child then leaves with _exit, so that it does not
        // flush output buffers copied from the parent or run its exit handlers.
        execvp(argv[0], argv.data());
        fprintf(stderr, "ostrin-setup: cannot start python3 for the FreeDOS machine\n");
        _exit(EXIT_MACHINE_FAILED);
    }
    int status = 0;
    // A child ended by a signal has no exit status to pass on and counts as a machine failure.
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) {
        machine_failed("the FreeDOS machine was ended");
    }
    return WEXITSTATUS(status);
}

} // namespace

int run_on_machine(const MachineRun& run) {
    // The boot diskette is looked for first, so a missing one is refused before any output or
    // directory is made.
    std::string disk = run.machine == "freedos" ? freedos_disk(run) : "";
    if (run.keys.empty() && !display_present()) {
        refuse("--machine=" + run.machine +
               " without --keys runs in a window, and there is no display (DISPLAY): give a "
               "key script with --keys");
    }
    if (run.keys.empty() && !run.screens.empty()) {
        refuse("--screens on --machine=" + run.machine + " takes a key script (--keys)");
    }
    std::string error;
    // Started before the machine, so that a place that cannot be written is reported before a long
    // run, not after it.
    if (!run.screens.empty() && !screens_start(run.screens, error)) {
        fprintf(stderr, "ostrin-setup: --screens: cannot write %s\n", error.c_str());
        return EXIT_OUTPUT_FAILED;
    }
    std::string work = make_work_directory(run.machine);
    std::string dump_directory;
    int code = run.machine == "dosbox" ? run_dosbox(run, work, dump_directory)
                                       : run_freedos(run, disk, work, dump_directory);
    std::error_code ignored;
    if (code == EXIT_MACHINE_FAILED) {
        return code; // freedos_run.py has said why and where its files are
    }
    // The helper refused the run, so there is nothing in the work directory worth keeping and no
    // dumps to save.
    if (code == EXIT_REFUSED) {
        fs::remove_all(work, ignored);
        return code;
    }
    if (!run.screens.empty()) {
        for (const dosbox::Dump& dump : dosbox::dumps(dump_directory)) {
            screens_save(dump.page, dump.cursor);
        }
    }
    // Only now may the directory go: dump_directory lies inside it and the loop above has read the
    // dumps.
    fs::remove_all(work, ignored);
    // Errors from screens_save show up here. They come before the script's running out, so a run
    // with both ends with 4, not 3.
    if (!screens_error().empty()) {
        fprintf(stderr, "ostrin-setup: --screens: cannot write %s\n", screens_error().c_str());
        return EXIT_OUTPUT_FAILED;
    }
    if (code == EXIT_SCRIPT_RAN_OUT) {
        fprintf(stderr,
                "ostrin-setup: the key script ran out while the installer waited for a key\n");
    }
    return code;
}
