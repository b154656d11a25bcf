// ostrin-setup: runs the installer on the simulated PC, against a SETUP.EXE
// on the host as its own executable, with keys from a script or from the
// terminal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data_files.h"
#include "driver/install_state.h"
#include "dro_writer.h"
#include "host_machine.h"
#include "installer_run.h"
#include "key_script.h"
#include "load_image.h"
#include "machine_run.h"
#include "modules.h"
#include "options.h"
#include "pace.h"
#include "runner.h"
#include "settings_block.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void output_failed(const std::string& option, const std::string& error) {
    fprintf(stderr, "ostrin-setup: %s: cannot write %s\n", option.c_str(), error.c_str());
    exit(EXIT_OUTPUT_FAILED);
}

// The SETUP.EXE to run, links resolved: D: follows no link (a drive is a
// jail), so the installer could not open a linked SETUP.EXE. A file that is
// missing, no DOS program or has a damaged settings record is refused here,
// before anything of the run is set up.
fs::path find_setup(const Options& options) {
    // The installed demo installer, else the build's.
    fs::path setup = options.setup;
    if (setup.empty()) {
        std::string demo = data_file("SETUP.EXE", OSTRIN_DEMO_SETUP);
        setup = demo.empty() ? fs::path(OSTRIN_DEMO_SETUP) : fs::path(demo);
    }
    std::error_code error;
    if (!fs::is_regular_file(setup, error)) {
        bad_options(options.setup.empty()
                        ? "the demo installer " + setup.string() + " is not built yet"
                    : fs::exists(setup, error) ? setup.string() + " is not a file"
                                               : "no such file: " + setup.string());
    }
    std::string named = setup.string(); // as given, for messages
    fs::path real = fs::canonical(setup, error);
    setup = error ? fs::absolute(setup) : real;
    try {
        // The header alone: the load image's end against the file's size.
        pack::Bytes header(32);
        struct stat info = {};
        int fd = open(setup.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t got = fd < 0 || fstat(fd, &info) != 0 ? 0 : pread(fd, header.data(), 32, 0);
        if (fd >= 0) {
            close(fd);
        }
        header.resize(got < 0 ? 0 : static_cast<size_t>(got));
        pack::load_image_end(header, static_cast<uint64_t>(info.st_size));
    } catch (const pack::Failure& failure) {
        bad_options(named + ": " + failure.what()); // the packer's words
    }
    std::string settings_error;
    if (!load_installer_settings(setup.string(), settings_error)) {
        bad_options(setup.string() + ": " + settings_error);
    }
    return setup;
}

// Maps the drives and sets up the machine as DOS would have it when the
// user typed the installer's name at the D:\ prompt.
void prepare_machine(const Options& options, const fs::path& setup) {
    std::error_code error;
    host::reset_machine();
    host::set_monochrome(options.mono);
    host::set_fm_present(options.fm_present);

    bool drive_c_mapped = false;
    for (const auto& [letter, directory] : options.drives) {
        if (letter == 'D') {
            bad_options("drive D: is the directory of SETUP.EXE");
        }
        if (!fs::is_directory(directory, error)) {
            bad_options(
                "--drive " + std::string(1, letter) + ": " + directory +
                (fs::exists(directory, error) ? " is not a directory" : ": no such directory"));
        }
        host::map_drive(letter, fs::absolute(directory).string());
        drive_c_mapped = drive_c_mapped || letter == 'C';
    }
    if (!drive_c_mapped) {
        fs::create_directories("drive_c", error);
        if (!fs::is_directory("drive_c", error)) {
            bad_options("cannot create ./drive_c");
        }
        host::map_drive('C', fs::absolute("drive_c").string());
    }
    host::map_drive('D', setup.parent_path().string());
    for (const auto& [letter, bytes] : options.free_bytes) {
        host::set_free_bytes(letter, bytes);
    }
    for (const auto& [letter, bytes] : options.budgets) {
        host::set_disk_budget(letter, bytes);
    }
    if (options.blocks >= 0) {
        host::set_blocks_available(options.blocks);
    }
    host::set_current_drive('D');
    host::set_program_path("D:\\" + host::show_file_in_root('D', setup.filename().string()));
}

// The run on DOSBox or FreeDOS: the options that are the simulated PC's own
// are refused; the drives and the program's DOS name are the simulated PC's.
int run_elsewhere(const Options& options, const fs::path& setup) {
    const std::pair<bool, const char*> own[] = {
        {!options.free_bytes.empty(), "--free"},
        {!options.budgets.empty(), "--disk-budget"},
        {options.blocks >= 0, "--blocks"},
        {!options.fm_present, "--fm absent"},
        {!options.dro.empty(), "--dro"},
        {!options.wav.empty(), "--wav"},
        {options.slow > 0, "--slow"},
        {options.mute, "--mute"},
        {options.mono && options.machine == "freedos", "--mono"}};
    for (const auto& [given, name] : own) {
        if (given) {
            bad_options(std::string(name) +
                        " is the simulated PC's alone, not --machine=" + options.machine + "'s");
        }
    }
    if (!options.freedos_disk.empty() && options.machine != "freedos") {
        bad_options("--freedos-disk is for --machine=freedos");
    }
    if (!options.keys.empty()) {
        std::vector<keyscript::Item> items;
        std::string error;
        if (!keyscript::parse_file(options.keys, items, error)) {
            bad_options(options.keys + ": " + error);
        }
    }
    prepare_machine(options, setup);
    MachineRun run;
    run.machine = options.machine;
    run.setup = setup.string();
    run.program = host::show_file_in_root('D', setup.filename().string());
    bool drive_c_mapped = false;
    for (const auto& [letter, directory] : options.drives) {
        run.drives.emplace_back(letter, fs::absolute(directory).string());
        drive_c_mapped = drive_c_mapped || letter == 'C';
    }
    if (!drive_c_mapped) {
        run.drives.emplace_back('C', fs::absolute("drive_c").string());
    }
    run.keys = options.keys;
    run.screens = options.screens;
    run.mono = options.mono;
    run.freedos_disk = options.freedos_disk;
    return run_on_machine(run);
}

void apply_event(const keyscript::Item& item) {
    switch (item.kind) {
    case keyscript::ItemKind::INSERT:
        if (!item.directory.empty()) {
            host::map_drive(item.drive, item.directory);
        }
        host::set_drive_ready(item.drive, true);
        break;
    case keyscript::ItemKind::EJECT:
        host::set_drive_ready(item.drive, false);
        break;
    case keyscript::ItemKind::PROTECT:
        host::set_write_protected(item.drive, true);
        break;
    case keyscript::ItemKind::UNPROTECT:
        host::set_write_protected(item.drive, false);
        break;
    case keyscript::ItemKind::FAULT:
        host::set_drive_fault(item.drive, static_cast<int>(item.value));
        break;
    case keyscript::ItemKind::FAULT_OFF:
        host::set_drive_fault(item.drive, -1);
        break;
    case keyscript::ItemKind::TICKS:
        host::advance_ticks(item.value);
        break;
    case keyscript::ItemKind::KEY:
        break;
    }
}

// While the machine keeps real time it calls the view about 25 times a
// second of wall time as the program runs: the terminal is redrawn there
// and the sound kept up. With --slow the machine's poll (at every DOS call
// and port access) pauses the program once it has worked a millisecond
// (slow_pause), fine enough that a short run is slowed as much as a long
// one; the timer keeps to the wall clock. Through a pause the clock is kept
// up in short steps, so that the timer interrupts, and with them the music,
// come on time, and a Ctrl-C is acted on at once.
using Clock = std::chrono::steady_clock;
bool waiting_for_key;
int slow_factor = 1;
Clock::time_point worked_since;

void poll_and_pace() {
    interrupt_check();
    static bool pausing;
    if (slow_factor <= 1 || pausing) {
        return; // the clock kept up during a pause polls again
    }
    Clock::time_point now = Clock::now();
    if (waiting_for_key) {
        worked_since = now; // the user's time, not the program's
        return;
    }
    if (now - worked_since < std::chrono::milliseconds(1)) {
        return;
    }
    pausing = true;
    Clock::time_point until = now + slow_pause(now - worked_since, slow_factor, false);
    while (Clock::now() < until) {
        std::this_thread::sleep_for(
            std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(5)));
        host::catch_up_clock(); // and a Ctrl-C acted on
        sound_keep_up();
    }
    worked_since = Clock::now();
    pausing = false;
}

void keep_real_time(int factor, void (*draw)()) {
    static void (*redraw)();
    redraw = draw;
    slow_factor = factor;
    worked_since = Clock::now();
    host::set_real_time(true, [] {
        if (redraw != nullptr) {
            redraw();
        }
        sound_keep_up();
    });
}

// After a terminal run that installed: where the files went on this machine
// and how to start the game in DOSBox, since the runner stands in for DOS
// only as far as the installer needs.
void tell_where_the_game_went() {
    std::string dos_path = install_state.install_path;
    if (dos_path.size() < 3 || dos_path[1] != ':') {
        return;
    }
    std::string host_directory = host::host_path_of(dos_path);
    std::string drive_root = host::host_path_of(dos_path.substr(0, 3));
    if (host_directory.empty() || drive_root.empty()) {
        return;
    }
    std::string directory = dos_path.substr(2); // "\GAMES\MINER\"
    if (directory.size() > 1 && directory.back() == '\\') {
        directory.pop_back();
    }
    std::string launcher;
    try {
        launcher = pack::decompose_settings(installer_settings).launcher;
    } catch (const pack::Failure&) {
        // a bare test image's record: no command to name
    }
    char drive = dos_path[0];
    printf("\nThe game is in %s, on this machine %s\n", dos_path.c_str(), host_directory.c_str());
    printf("To play it in DOSBox: dosbox -c 'mount %c \"%s\"' -c '%c:' -c 'cd %s'%s%s%s\n", drive,
           drive_root.c_str(), drive, directory.c_str(), launcher.empty() ? "" : " -c '",
           launcher.c_str(), launcher.empty() ? "" : "'");
}

bool next_terminal_key(uint16_t& key) {
    waiting_for_key = true;
    bool got = terminal_read_key(key);
    waiting_for_key = false;
    return got;
}

std::vector<keyscript::Item> script;
size_t script_position;
bool script_ran_out;

// The script's next key; the machine events before it happen as the
// program reaches the wait.
bool next_script_key(uint16_t& key) {
    while (script_position < script.size()) {
        const keyscript::Item& item = script[script_position++];
        if (item.kind == keyscript::ItemKind::KEY) {
            key = item.key;
            return true;
        }
        apply_event(item);
    }
    script_ran_out = true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    hand_over_module_run(options, argv);
    fs::path setup = find_setup(options);
    if (options.machine != "host") {
        return run_elsewhere(options, setup);
    }
    bool interactive = options.keys.empty();
    if (!interactive) {
        std::string error;
        if (!keyscript::parse_file(options.keys, script, error)) {
            bad_options(options.keys + ": " + error);
        }
        // A disk's directory is taken from where the runner was started.
        for (keyscript::Item& item : script) {
            std::error_code code;
            if (!item.directory.empty() && !fs::is_directory(item.directory, code)) {
                bad_options(options.keys + ": line " + std::to_string(item.line) + ": " +
                            item.directory + " is not a directory");
            }
            if (!item.directory.empty()) {
                item.directory = fs::absolute(item.directory).string();
            }
        }
    } else if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        bad_options("no terminal to take keys from: give a key script with --keys");
    }
    std::string error;
    if (interactive && !terminal_usable(error)) {
        bad_options(error);
    }
    prepare_machine(options, setup);
    // Outputs that cannot even be created fail before the run, not after it.
    if (!options.dro.empty() && !write_whole_file(options.dro, "", 0, error)) {
        output_failed("--dro", error);
    }
    if (!options.screens.empty() && !screens_start(options.screens, error)) {
        output_failed("--screens", error);
    }
    // Port writes are kept only for a capture, so that a long run's memory
    // stays flat.
    host::set_port_recording(!options.dro.empty());
    // Sound is played where the timer follows the wall clock.
    bool play = !options.mute && (interactive || options.slow > 0);
    if (!sound_start(play, options.wav, error)) {
        output_failed("--wav", error);
    }
    // Without --slow a key-script run passes no time but its !ticks: the
    // tune would not be in the file.
    if (!options.wav.empty() && !interactive && options.slow == 0) {
        fprintf(stderr, "ostrin-setup: --wav: a key-script run takes no time without --slow, so "
                        "the file holds only the sound of its !ticks; --slow 1 records the run "
                        "as heard\n");
    }
    host::set_wait_hook(screens_dump);
    interrupt_watch();
    host::set_poll_hook(poll_and_pace);
    if (interactive) {
        // Without a sound card the speaker's beeps ring the terminal's bell.
        if (!terminal_start(!options.mute && !sound_playing(), error)) {
            bad_options(error);
        }
        host::set_key_source(next_terminal_key);
        keep_real_time(std::max(options.slow, 1), terminal_view);
    } else {
        host::set_key_source(next_script_key);
        if (options.slow > 0) {
            keep_real_time(options.slow, nullptr);
        }
    }

    int code = run_installer();
    screens_dump();
    if (interactive) {
        terminal_stop(true);
        if (code == 0) {
            tell_where_the_game_went();
        }
    }
    bool outputs_written = true;
    if (!sound_stop(true, error)) {
        fprintf(stderr, "ostrin-setup: --wav: cannot write %s\n", error.c_str());
        outputs_written = false;
    }
    if (!screens_error().empty()) {
        fprintf(stderr, "ostrin-setup: --screens: cannot write %s\n", screens_error().c_str());
        outputs_written = false;
    }
    if (!options.dro.empty() && !dro::write_file(options.dro, host::port_writes(), error)) {
        fprintf(stderr, "ostrin-setup: --dro: %s\n", error.c_str());
        outputs_written = false;
    }
    if (!outputs_written) {
        return EXIT_OUTPUT_FAILED;
    }
    if (script_ran_out) {
        fprintf(stderr,
                "ostrin-setup: the key script ran out while the installer waited for a key\n");
        return EXIT_SCRIPT_RAN_OUT;
    }
    return code;
}
