// The runner's command line: declared once (common/cli.h), read into the
// settings of one run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum { EXIT_BAD_OPTIONS = 2, EXIT_SCRIPT_RAN_OUT = 3, EXIT_OUTPUT_FAILED = 4 };

struct Options {
    std::vector<std::pair<char, std::string>> drives;
    std::vector<std::pair<char, uint32_t>> free_bytes;
    std::vector<std::pair<char, uint64_t>> budgets;
    std::string keys;
    std::string screens;
    std::string setup; // empty: the demo installer
    std::string dro;
    int blocks = -1;
    bool fm_present = true;
    bool mono = false;
    bool mute = false;
    std::string wav;
    int slow = 0;                 // 0: simulated time only
    std::string machine = "host"; // or dosbox, freedos (machine_run.h)
    std::string freedos_disk;
};

// The options of argv; --help and --version answer and exit 0, a usage
// error exits with EXIT_BAD_OPTIONS.
Options parse_options(int argc, char** argv);

// A usage error: the message and a pointer to --help on stderr, exit
// EXIT_BAD_OPTIONS.
[[noreturn]] void bad_options(const std::string& message);
