// The terminal view and the sound as the runner reaches them: each module
// loaded at its first use, from the runner's own directory (the build tree)
// or ../lib/ostrin beside it (an installed runner). A module that cannot be
// loaded ends the run before the installer starts, with the loader's reason.
#include "modules.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host_machine.h"
#include "runner.h"

namespace fs = std::filesystem;

namespace {

enum { EXIT_NO_MODULE = 2, ERROR_SIZE = 8192 };

void (*port_listener)(uint16_t port, uint8_t value, uint64_t clock);

const HostServices SERVICES = {
    host::video_mode,
    host::text_page,
    host::cursor_shape,
    host::cursor_position,
    [] { return host::beeps().size(); },
    host::catch_up_clock,
    [](void (*listener)(uint16_t port, uint8_t value, uint64_t clock)) {
        port_listener = listener;
        host::set_port_listener(listener == nullptr
                                    ? host::PortListener()
                                    : [](uint16_t port, uint8_t value, uint64_t clock) {
                                          port_listener(port, value, clock);
                                      });
    },
    host::pit_clocks,
};

const TerminalModule* terminal;
const SoundModule* sound;

void* load_entry(const char* file, const char* entry) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error).parent_path();
    std::string reason = "no such file";
    for (const fs::path& path : {self / file, self / ".." / "lib" / "ostrin" / file}) {
        if (!fs::exists(path, error)) {
            continue;
        }
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        void* found = module == nullptr ? nullptr : dlsym(module, entry);
        if (found != nullptr) {
            return found;
        }
        reason = dlerror();
    }
    fprintf(stderr, "ostrin-setup: cannot load %s (beside %s): %s\n", file, self.c_str(),
            reason.c_str());
    exit(EXIT_NO_MODULE);
}

const TerminalModule& terminal_module() {
    if (terminal == nullptr) {
        using Entry = const TerminalModule* (*)(const HostServices*);
        terminal = reinterpret_cast<Entry>(
            load_entry("ostrin-setup-terminal.so", "ostrin_terminal_module"))(&SERVICES);
    }
    return *terminal;
}

const SoundModule& sound_module() {
    if (sound == nullptr) {
        using Entry = const SoundModule* (*)(const HostServices*);
        sound = reinterpret_cast<Entry>(load_entry("ostrin-setup-sound.so", "ostrin_sound_module"))(
            &SERVICES);
    }
    return *sound;
}

// A module's answer with its message, if any, in error.
bool answer(bool ok, const char* message, std::string& error) {
    if (!ok) {
        error = message;
    }
    return ok;
}

} // namespace

bool terminal_usable(std::string& error) {
    char message[ERROR_SIZE] = "";
    return answer(terminal_module().usable(message, sizeof message), message, error);
}

bool terminal_start(bool use_terminal_bell, std::string& error) {
    char message[ERROR_SIZE] = "";
    return answer(terminal_module().start(use_terminal_bell, message, sizeof message), message,
                  error);
}

void terminal_view() {
    terminal_module().view();
}

// A run that never loaded the terminal has nothing to give back; the
// machine's real time ends with the view.
void terminal_stop(bool show_final_screen) {
    if (terminal != nullptr) {
        host::set_real_time(false);
        terminal->stop(show_final_screen);
    }
}

bool terminal_read_key(uint16_t& key) {
    return terminal_module().read_key(&key);
}

// Nothing to play and nothing to record: no chip to emulate, no module.
bool sound_start(bool play, const std::string& wav_path, std::string& error) {
    if (!play && wav_path.empty()) {
        return true;
    }
    char message[ERROR_SIZE] = "";
    return answer(sound_module().start(play, wav_path.c_str(), message, sizeof message), message,
                  error);
}

void sound_keep_up() {
    if (sound != nullptr) {
        sound->keep_up();
    }
}

bool sound_playing() {
    return sound != nullptr && sound->playing();
}

bool sound_stop(bool finished, std::string& error) {
    char message[ERROR_SIZE] = "";
    return sound == nullptr ||
           answer(sound->stop(finished, message, sizeof message), message, error);
}
