// A DOSBox machine for one program run: its configuration (drives, the
// adapter, KEYHELP.COM answering the keyboard from a key script and dumping
// the screens), DOSBox started on it, and what the run left: the
// ERRORLEVEL and the screen dumps. The runner (--machine=dosbox) and the
// DOSBox tests both run DOSBox through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dosbox {

struct Mount {
    char letter;
    std::string path;    // a host directory, or with image a hard-disk image
    std::string options; // behind the path: "-freesize 14", "-t cdrom", an image's geometry
    bool image = false;  // imgmount rather than mount
};

struct Machine {
    std::vector<Mount> mounts;
    char start_drive = 'D';
    std::string program; // typed at the start drive's prompt: "SETUP.EXE"
    // The helper drive Y:, a host directory: KEYHELP.COM and KEYS.BIN when
    // keys are scripted, the dumps NNNN.BIN / NNNN.CUR, and RCn.TXT, the
    // program's ERRORLEVEL.
    std::string helper_dir;
    bool scripted = true;         // KEYHELP before the program, no window, DOSBox ends after it
    uint32_t hold_paragraphs = 0; // KEYHELP holds all free memory but these (0: none held)
    // A command typed where the program left DOS, with a second helper
    // dumping its screens into Y:\THEN\ (KEYS.BIN there empty).
    std::string then;
    bool mono = false;  // a Hercules card: the program stays in mode 7
    bool sound = false; // DOSBox's sound devices on (a window run)
    // NAME=value pairs for DOSBox's environment on top of the usual ones (a
    // preloaded shim and its settings).
    std::vector<std::string> environment = {};
};

// The configuration file's text.
std::string configuration(const Machine& machine);

// Writes work/dosbox.conf and runs DOSBox on it, HOME set to work (DOSBox
// keeps its own files there), headless when the keys are scripted; its
// output goes to work/dosbox.log. timeout_seconds (0: none) ends a run that
// hangs. DOSBox's exit status, or -1 when it could not be started or was
// ended.
int run(const Machine& machine, const std::string& work, int timeout_seconds);

// The program's ERRORLEVEL, from the helper drive's RCn.TXT; -1 when the
// program never returned to DOS's shell.
int exit_level(const std::string& helper_dir);

// The dumps of a helper directory in number order (the names in any case):
// the 4000 bytes of the text page and the 4 bytes of the cursor ("" when
// its NNNN.CUR is missing).
struct Dump {
    std::string page;
    std::string cursor;
};
std::vector<Dump> dumps(const std::string& directory);

// The highest ERRORLEVEL exit_level can tell.
const int MAX_LEVEL = 9;

} // namespace dosbox
