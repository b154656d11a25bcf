// ostrin-setup: runs the installer on the simulated PC, against a SETUP.EXE
// on the host as its own executable, with keys from a script or from the
// terminal.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/install_state.h"
#include "dro_writer.h"
#include "host_machine.h"
#include "installer_run.h"
#include "key_script.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

enum { EXIT_BAD_OPTIONS = 2, EXIT_SCRIPT_RAN_OUT = 3, EXIT_OUTPUT_FAILED = 4 };

const char USAGE[] =
    "usage: ostrin-setup [options] [SETUP.EXE]\n"
    "\n"
    "Runs the installer natively against SETUP.EXE as its own executable: the\n"
    "directory holding it becomes drive D:, the current drive at start, and\n"
    "the program is started as D:\\ and the file's DOS name: its name in upper\n"
    "case when that is an 8.3 name, else a short name as DOSBox makes it\n"
    "(my-game-setup.exe is D:\\MY-GAM~1.EXE). Without a file it runs the demo\n"
    "installer the build makes.\n"
    "\n"
    "  --drive L=DIR         map drive L to the directory DIR (repeatable);\n"
    "                        C: defaults to ./drive_c, created if missing\n"
    "  --keys FILE           take keys from a key script instead of the terminal\n"
    "  --screens DIR         write DIR/NNNN.bin, .txt and .cur (the cursor) at every\n"
    "                        keyboard wait and at the end\n"
    "  --free L=BYTES        report this much free space on drive L\n"
    "  --disk-budget L=BYTES let writes to drive L come up short past BYTES\n"
    "  --blocks N            64 KB memory blocks DOS grants (0, 1 or 2)\n"
    "  --fm present|absent   whether the FM chip answers (default present)\n"
    "  --mono                a monochrome adapter (mode 7)\n"
    "  --dro FILE            save the FM chip's register writes as a DOSBox raw\n"
    "                        OPL capture (version 2.0) when the installer ends\n"
    "  --wav FILE            save the run's sound, the music and the speaker's\n"
    "                        beeps, as a WAV file (16-bit mono, 49,716 Hz); with a\n"
    "                        key script and --slow it is the tune as heard\n"
    "  --mute                play no sound (it plays on the default audio device\n"
    "                        in a terminal run and with --slow; without a device\n"
    "                        the run is silent)\n"
    "  --slow N              run the installer about N times slower than this\n"
    "                        machine can (1: full speed) against the wall clock, so\n"
    "                        that the music plays while it unpacks; with a key\n"
    "                        script it also keeps the timer on the wall clock, as\n"
    "                        a terminal run does\n"
    "  --help                this text\n"
    "  --version             the runner's version\n"
    "\n"
    "Key scripts: one key a line by name (Enter Esc Backspace Tab Home End Left\n"
    "Right Up Down Ins Del Ctrl-Y F1-F10 Space), a single character, text:...\n"
    "for a run of characters, a raw code 0x1C0D; # comments; machine events\n"
    "!insert L, !eject L, !protect L, !unprotect L, !fault L CODE, !fault L off,\n"
    "!ticks N (N at most 100000).\n"
    "\n"
    "Exit code: the installer's (0 or 1); 2 for bad options; 3 when the key\n"
    "script ran out while the installer waited for a key; 4 when an output\n"
    "(--dro, --wav, --screens) could not be written; 130 after Ctrl-C.\n"
    "\n"
    "Interactively the final screen is printed on the terminal when the\n"
    "installer ends, as DOS leaves it above its prompt.\n";

struct Options {
    std::vector<std::pair<char, std::string>> drives;
    std::vector<std::pair<char, uint32_t>> free_bytes;
    std::vector<std::pair<char, uint64_t>> budgets;
    std::string keys;
    std::string screens;
    std::string setup;
    bool setup_given = false;
    std::string dro;
    int blocks = -1;
    bool fm_present = true;
    bool mono = false;
    bool mute = false;
    std::string wav;
    int slow = 0; // 0: simulated time only
};

[[noreturn]] void bad_options(const std::string& message) {
    fprintf(stderr, "ostrin-setup: %s\n(see ostrin-setup --help)\n", message.c_str());
    exit(EXIT_BAD_OPTIONS);
}

[[noreturn]] void output_failed(const std::string& option, const std::string& error) {
    fprintf(stderr, "ostrin-setup: %s: cannot write %s\n", option.c_str(), error.c_str());
    exit(EXIT_OUTPUT_FAILED);
}

bool parse_unsigned(const std::string& text, uint64_t limit, uint64_t& value) {
    if (text.empty() || text.size() > 20 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    errno = 0;
    unsigned long long number = strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || number > limit) {
        return false;
    }
    value = number;
    return true;
}

// "L=REST": the drive letter, upper case, and REST.
bool split_drive(const std::string& text, char& drive, std::string& rest) {
    if (text.size() < 3 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    rest = text.substr(2);
    return true;
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help") {
            fputs(USAGE, stdout);
            exit(0);
        }
        if (option == "--version") {
            printf("ostrin-setup %s\n", OSTRIN_VERSION);
            exit(0);
        }
        if (option == "--mono") {
            options.mono = true;
            continue;
        }
        if (option == "--mute") {
            options.mute = true;
            continue;
        }
        if (option.rfind("--", 0) != 0) {
            if (options.setup_given) {
                bad_options("only one SETUP.EXE can be run");
            }
            if (option.empty()) {
                bad_options("the SETUP.EXE argument is empty");
            }
            options.setup = option;
            options.setup_given = true;
            continue;
        }
        static const char* const VALUED[] = {"--drive", "--free", "--disk-budget", "--blocks",
                                             "--fm",    "--keys", "--screens",     "--dro",
                                             "--slow",  "--wav"};
        if (std::find(std::begin(VALUED), std::end(VALUED), option) == std::end(VALUED)) {
            bad_options("unknown option " + option);
        }
        if (i + 1 >= argc) {
            bad_options(option + " needs a value");
        }
        std::string value = argv[++i];
        char drive = 0;
        std::string rest;
        uint64_t number = 0;
        if (option == "--drive") {
            if (!split_drive(value, drive, rest)) {
                bad_options("--drive takes L=DIR");
            }
            options.drives.emplace_back(drive, rest);
        } else if (option == "--free") {
            if (!split_drive(value, drive, rest) || !parse_unsigned(rest, UINT32_MAX, number)) {
                bad_options("--free takes L=BYTES, at most 4294967295");
            }
            options.free_bytes.emplace_back(drive, static_cast<uint32_t>(number));
        } else if (option == "--disk-budget") {
            if (!split_drive(value, drive, rest) || !parse_unsigned(rest, UINT64_MAX, number)) {
                bad_options("--disk-budget takes L=BYTES");
            }
            options.budgets.emplace_back(drive, number);
        } else if (option == "--blocks") {
            if (!parse_unsigned(value, 2, number)) {
                bad_options("--blocks takes 0, 1 or 2");
            }
            options.blocks = static_cast<int>(number);
        } else if (option == "--fm") {
            if (value != "present" && value != "absent") {
                bad_options("--fm takes present or absent");
            }
            options.fm_present = value == "present";
        } else if (option == "--slow") {
            if (!parse_unsigned(value, 1000, number) || number == 0) {
                bad_options("--slow takes a factor from 1 to 1000");
            }
            options.slow = static_cast<int>(number);
        } else if (option == "--dro") {
            options.dro = value;
        } else if (option == "--wav") {
            options.wav = value;
        } else if (option == "--keys") {
            options.keys = value;
        } else {
            std::error_code error;
            if (value.empty() || (fs::exists(value, error) && !fs::is_directory(value, error))) {
                bad_options("--screens takes a directory, and " + value + " is not one");
            }
            options.screens = value;
        }
    }
    return options;
}

// Maps the drives and sets up the machine as DOS would have it when the
// user typed the installer's name at the D:\ prompt.
void prepare_machine(const Options& options) {
    fs::path setup = options.setup.empty() ? fs::path(OSTRIN_DEMO_SETUP) : fs::path(options.setup);
    std::error_code error;
    if (!fs::is_regular_file(setup, error)) {
        bad_options(options.setup.empty()
                        ? "the demo installer " + setup.string() + " is not built yet"
                    : fs::exists(setup, error) ? setup.string() + " is not a file"
                                               : "no such file: " + setup.string());
    }
    // The file itself, links resolved: D: follows no link (a drive is a
    // jail), so the installer could not open a linked SETUP.EXE.
    fs::path real = fs::canonical(setup, error);
    setup = error ? fs::absolute(setup) : real;
    std::string settings_error;
    if (!load_installer_settings(setup.string(), settings_error)) {
        bad_options(setup.string() + ": " + settings_error);
    }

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
// and the sound kept up. Pausing there for (factor - 1)
// times the time since the last call slows the program down while the timer
// keeps to the wall clock (not while it waits for a key). Each pause stays
// under a second; through it the clock is kept up in short steps, so that
// the timer interrupts, and with them the music, come on time.
bool waiting_for_key;

void keep_real_time(int factor, void (*draw)()) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    static int slow;
    static void (*redraw)();
    slow = factor;
    redraw = draw;
    last = Clock::now();
    host::set_real_time(true, [] {
        static bool pausing;
        if (pausing) {
            return; // the clock kept up during a pause calls the view again
        }
        pausing = true;
        if (redraw != nullptr) {
            redraw();
        }
        Clock::time_point now = Clock::now();
        Clock::time_point until =
            waiting_for_key ? now
                            : now + std::min<Clock::duration>((now - last) * (slow - 1),
                                                              std::chrono::milliseconds(900));
        while (Clock::now() < until) {
            std::this_thread::sleep_for(
                std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(5)));
            host::catch_up_clock(); // and a Ctrl-C acted on
            sound_keep_up();
        }
        sound_keep_up();
        last = Clock::now();
        pausing = false;
    });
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
    prepare_machine(options);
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
    host::set_wait_hook(screens_dump);
    interrupt_watch();
    host::set_poll_hook(interrupt_check);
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
