/*
 * Turns the command line into an Options, or ends the process. parse_options has
 * pack::parse_command_line split the arguments by SYNTAX, answers help and version itself, then
 * hands each name and value to take_option, which converts them with split_drive and
 * parse_unsigned. A refused value goes to bad_options, which does not return, so a caller gets an
 * Options only when every value was accepted.
 */
#include "options.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli.h"
#include "pack_util.h"

namespace fs = std::filesystem;

namespace {

const char SUMMARY[] = "Runs the installer natively against SETUP.EXE as its own executable: the\n"
                       "directory holding it becomes drive D:, the current drive at start, and\n"
                       "the program is started as D:\\ and the file's DOS name: its name in upper\n"
                       "case when that is an 8.3 name, else a short name as DOSBox makes it\n"
                       "(my-game-setup.exe is D:\\MY-GAM~1.EXE). Without a file it runs the demo\n"
                       "installer the build makes.";

const char DETAILS[] =
    "Key scripts: one key a line by name (Enter Esc Backspace Tab Home End Left\n"
    "Right Up Down Ins Del Ctrl-Y F1-F10 Space), a single character, text:...\n"
    "for a run of characters, a raw code 0x1C0D; # comments; machine events\n"
    "!insert L, !eject L, !protect L, !unprotect L, !fault L CODE, !fault L off,\n"
    "!ticks N (N at most 100000). A key-script run takes no time but its\n"
    "!ticks unless --slow sets it against the clock.\n"
    "\n"
    "Exit code: the installer's (0 or 1); 2 for bad options; 3 when the key\n"
    "script ran out while the installer waited for a key; 4 when an output\n"
    "(--dro, --wav, --screens) could not be written; 5 when DOSBox or QEMU\n"
    "failed; 128 + the signal's number\n"
    "when Ctrl-C (130), SIGTERM (143) or SIGHUP (129) ended the run.\n"
    "\n"
    "Interactively the final screen is printed on the terminal when the\n"
    "installer ends, as DOS leaves it above its prompt, with where the game\n"
    "went on this machine.\n";

// The names tie this table to the code by spelling: take_option compares them as strings, and
// parse_options asks for "version". An option added here without a branch in take_option would be
// accepted and then silently have no effect. The ranges in the help texts are likewise repeated by
// hand in take_option's checks and messages.
const pack::CommandSpec SYNTAX = {
    "ostrin-setup",
    "[OPTIONS] [SETUP.EXE]",
    SUMMARY,
    DETAILS,
    0,
    1,
    {
        {"drive", 0, "L=DIR",
         "map drive L to the directory DIR (repeatable); C: defaults to ./drive_c, created if "
         "missing"},
        {"keys", 0, "FILE", "take keys from a key script instead of the terminal"},
        {"screens", 0, "DIR",
         "write DIR/NNNN.bin, .txt and .cur (the cursor) at every keyboard wait and at the end"},
        {"free", 0, "L=BYTES", "report this much free space on drive L"},
        {"disk-budget", 0, "L=BYTES", "let writes to drive L come up short past BYTES"},
        {"blocks", 0, "N", "64 KB memory blocks DOS grants (0, 1 or 2)"},
        {"fm", 0, "present|absent", "whether the FM chip answers (default present)"},
        {"mono", 0, nullptr, "a monochrome adapter (mode 7)"},
        {"dro", 0, "FILE",
         "save the FM chip's register writes as a DOSBox raw OPL capture (version 2.0) when the "
         "installer ends"},
        {"wav", 0, "FILE",
         "save the run's sound, the music and the speaker's beeps, as a WAV file (16-bit mono, "
         "49,716 Hz); with a key script it needs --slow to hold the tune as heard"},
        {"mute", 0, nullptr,
         "play no sound (it plays on the default audio device in a terminal run and with "
         "--slow; without a device the run is silent)"},
        {"slow", 0, "N",
         "run the installer N times slower than this machine can (1 to 1000; 1: full speed) "
         "against the wall clock, so that the music plays while it unpacks; with a key script "
         "it also keeps the timer on the wall clock, as a terminal run does"},
        {"machine", 0, "M",
         "where the installer runs: host (the simulated PC, the default), dosbox (DOSBox) or "
         "freedos (FreeDOS under QEMU); with --keys headless, else in a window"},
        {"freedos-disk", 0, "IMG",
         "the FreeDOS boot diskette for --machine=freedos (default: $OSTRIN_FREEDOS_DISK)"},
        {"version", 0, nullptr, "the runner's version"},
    },
    nullptr,
};

// Decimal digits only, from 0 to limit; value is written only on success. The digit test comes
// first because strtoull would also take leading blanks and a sign, and would turn "-1" into a
// huge number. Twenty characters is the length of the largest 64-bit value, 18446744073709551615;
// leading zeros count towards it.
bool parse_unsigned(const std::string& text, uint64_t limit, uint64_t& value) {
    if (text.empty() || text.size() > 20 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    // strtoull sets errno on overflow but never clears it, so an old value would look like a
    // failure. This test is what refuses twenty nines when limit is UINT64_MAX, since no number
    // can then exceed limit.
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
    // Needs at least one character after the equals sign: "c=games" gives C and "games", while
    // "C=" and "CD=x" are refused. The casts matter because isalpha and toupper are undefined for
    // a negative char.
    if (text.size() < 3 || text[1] != '=' || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    rest = text.substr(2);
    return true;
}

// One option's value into options.
void take_option(const std::string& name, const std::string& value, Options& options) {
    char drive = 0;
    std::string rest;
    uint64_t number = 0;
    // The names that take no value ignore it. "version" has no branch, as parse_options exits
    // before coming here.
    if (name == "mono") {
        options.mono = true;
    } else if (name == "mute") {
        options.mute = true;
    } else if (name == "drive") {
        if (!split_drive(value, drive, rest)) {
            bad_options("--drive takes L=DIR");
        }
        // Appended without looking for the letter, so two entries for one drive both stay, in the
        // order given. Whether the directory exists is not checked here.
        options.drives.emplace_back(drive, rest);
    } else if (name == "free") {
        // The order matters: rest is filled by split_drive before parse_unsigned reads it. The
        // 32-bit limit keeps the cast below from losing anything, so 5000000000 is refused here
        // but accepted by --disk-budget, which keeps all 64 bits.
        if (!split_drive(value, drive, rest) || !parse_unsigned(rest, UINT32_MAX, number)) {
            bad_options("--free takes L=BYTES, at most 4294967295");
        }
        options.free_bytes.emplace_back(drive, static_cast<uint32_t>(number));
    } else if (name == "disk-budget") {
        if (!split_drive(value, drive, rest) || !parse_unsigned(rest, UINT64_MAX, number)) {
            bad_options("--disk-budget takes L=BYTES");
        }
        options.budgets.emplace_back(drive, number);
    } else if (name == "blocks") {
        if (!parse_unsigned(value, 2, number)) {
            bad_options("--blocks takes 0, 1 or 2");
        }
        options.blocks = static_cast<int>(number);
    } else if (name == "fm") {
        if (value != "present" && value != "absent") {
            bad_options("--fm takes present or absent");
        }
        options.fm_present = value == "present";
    } else if (name == "slow") {
        // parse_unsigned has only an upper limit, so 0 needs its own test. run_uses_modules takes
        // a slow above 0 as a run that can play sound even with a key script.
        if (!parse_unsigned(value, 1000, number) || number == 0) {
            bad_options("--slow takes a factor from 1 to 1000");
        }
        options.slow = static_cast<int>(number);
    } else if (name == "machine") {
        // Compared exactly, so "Host" is refused; run_uses_modules relies on the same lower-case
        // spelling.
        if (value != "host" && value != "dosbox" && value != "freedos") {
            bad_options("--machine takes host, dosbox or freedos");
        }
        options.machine = value;
    } else if (name == "freedos-disk") {
        options.freedos_disk = value;
    } else if (name == "dro") {
        options.dro = value;
    } else if (name == "wav") {
        options.wav = value;
    } else if (name == "keys") {
        // run_uses_modules reads an empty keys as an interactive run.
        options.keys = value;
    } else if (name == "screens") {
        std::error_code error;
        // Only something that exists and is not a directory is refused, along with an empty value;
        // a path not there yet passes. The error_code overloads report a failed lookup as false
        // instead of throwing.
        if (value.empty() || (fs::exists(value, error) && !fs::is_directory(value, error))) {
            bad_options("--screens takes a directory, and " + value + " is not one");
        }
        options.screens = value;
    }
}

} // namespace

// Must not return: the callers carry straight on after it. If it did, --blocks=7 would go on to
// store 0, the number parse_unsigned left untouched.
void bad_options(const std::string& message) {
    fprintf(stderr, "ostrin-setup: %s\n(see ostrin-setup --help)\n", message.c_str());
    exit(EXIT_BAD_OPTIONS);
}

Options parse_options(int argc, char** argv) {
    pack::CommandLine line;
    bool help = false;
    try {
        // Skips the program's name in argv[0], so argc must be at least 1; with no arguments the
        // list is empty. Only pack::Failure is turned into a bad-options exit.
        line = pack::parse_command_line(SYNTAX, std::vector<std::string>(argv + 1, argv + argc),
                                        help, "ostrin-setup");
    } catch (const pack::Failure& failure) {
        bad_options(failure.what());
    }
    // Help and version are answered before any value is examined, help first: --version --slow=0
    // prints the version and exits with 0. A command line the parser itself rejects has already
    // ended above.
    if (help) {
        fputs(pack::command_help(SYNTAX, "ostrin-setup").c_str(), stdout);
        exit(0);
    }
    if (line.has("version")) {
        printf("ostrin-setup %s\n", OSTRIN_VERSION);
        exit(0);
    }
    Options options;
    for (const auto& [name, value] : line.given) {
        take_option(name, value, options);
    }
    if (!line.operands.empty()) {
        // An argument given but empty, such as a quoted shell variable that is unset, is an error
        // and not the same as giving no file. With no operand, setup keeps its initial value.
        if (line.operands[0].empty()) {
            bad_options("the SETUP.EXE argument is empty");
        }
        options.setup = line.operands[0];
    }
    return options;
}
