// The terminal view and the sound as the runner reaches them: each module
// reached at its first use through load_module_entry (module_load.cpp,
// module_handover.cpp).
#include "modules.h"

#include "host_machine.h"
#include "options.h"
#include "runner.h"

namespace {

enum { ERROR_SIZE = 8192 };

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

const TerminalModule& terminal_module() {
    if (terminal == nullptr) {
        using Entry = const TerminalModule* (*)(const HostServices*);
        terminal = reinterpret_cast<Entry>(
            load_module_entry("ostrin-setup-terminal.so", "ostrin_terminal_module"))(&SERVICES);
    }
    return *terminal;
}

const SoundModule& sound_module() {
    if (sound == nullptr) {
        using Entry = const SoundModule* (*)(const HostServices*);
        sound = reinterpret_cast<Entry>(
            load_module_entry("ostrin-setup-sound.so", "ostrin_sound_module"))(&SERVICES);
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

// As main() decides below: a terminal run shows the view, and sound is
// played where the timer follows the wall clock, or recorded.
bool run_uses_modules(const Options& options) {
    bool interactive = options.keys.empty();
    bool play = !options.mute && (interactive || options.slow > 0);
    return options.machine == "host" && (interactive || play || !options.wav.empty());
}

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
