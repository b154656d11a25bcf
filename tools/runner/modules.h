// The runner's two optional parts, each a shared module of its own, so that
// their libraries are loaded only by the runs that use them: the terminal
// view (ncursesw) for interactive runs, the sound (AdPlug's OPL emulator and
// SDL2's audio device) for runs that play or record it. A run from a key
// script with --mute, and --help, load neither.
//
// Between the runner and a module only C types pass: the runner carries its
// own C++ library (linked in, so that starting it binds no shared one), the
// modules the system's. The runner hands a module the few parts of the
// simulated PC it reaches (HostServices; module_host.cpp gives them to the
// module's code as the usual host:: functions) and gets back a table of the
// module's functions, which runner.h describes.
#pragma once

#include <cstddef>
#include <cstdint>

struct HostServices {
    uint8_t (*video_mode)();
    const uint8_t* (*text_page)();
    uint16_t (*cursor_shape)();
    uint16_t (*cursor_position)();
    size_t (*beep_count)();
    void (*catch_up_clock)();
    // nullptr stops the listening.
    void (*set_port_listener)(void (*listener)(uint16_t port, uint8_t value, uint64_t clock));
    uint64_t (*pit_clocks)();
};

// Errors come back as text in error[0 .. size), cut to fit and terminated.
struct TerminalModule {
    bool (*usable)(char* error, size_t size);
    bool (*start)(bool use_terminal_bell, char* error, size_t size);
    void (*view)();
    void (*stop)(bool show_final_screen);
    bool (*read_key)(uint16_t* key);
};

struct SoundModule {
    bool (*start)(bool play, const char* wav_path, char* error, size_t size);
    void (*keep_up)();
    bool (*playing)();
    bool (*stop)(bool finished, char* error, size_t size);
};

// Each module's one exported function, found by name after loading.
#define OSTRIN_MODULE_ENTRY extern "C" __attribute__((visibility("default")))
OSTRIN_MODULE_ENTRY const TerminalModule* ostrin_terminal_module(const HostServices* host);
OSTRIN_MODULE_ENTRY const SoundModule* ostrin_sound_module(const HostServices* host);

// In the runner. ostrin-setup itself loads no module: linked statically
// where it can be (not under the sanitizers), it starts without the
// dynamic loader's work, which took a third of a small install's processor
// time. It hands a run that uses a module, its arguments unchanged, to
// ostrin-setup-with-modules, the same runner linked dynamically, beside it
// in the build tree and in PREFIX/libexec when installed
// (module_handover.cpp); that one loads the modules (module_load.cpp).
#ifndef OSTRIN_MODULE
struct Options;
// Whether a run of options shows the terminal view or plays or records the
// sound.
bool run_uses_modules(const Options& options);
// In ostrin-setup: for such a run, starts ostrin-setup-with-modules in its
// place with argv, before anything of the run is done; in the runner with
// modules, nothing.
void hand_over_module_run(const Options& options, char** argv);
// A module's entry function, the module loaded from the runner's own
// directory (the build tree) or ../lib/ostrin beside it (an installed
// runner); a module that cannot be loaded ends the run before the
// installer starts, with the loader's reason. In ostrin-setup, which loads
// none, the run starts over in ostrin-setup-with-modules.
void* load_module_entry(const char* file, const char* entry);
#endif

// In a module (module_host.cpp): takes the runner's services, and copies a
// message into an error buffer of the table's functions.
#ifdef OSTRIN_MODULE
#include <string>
void module_attach(const HostServices* host);
size_t module_beep_count();
void module_error(const std::string& message, char* error, size_t size);
#endif
