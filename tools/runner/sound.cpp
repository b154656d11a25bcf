// The run's sound: every port write reaches the renderer as the machine
// makes it, and the samples go to the audio device and to the --wav file.
#include <memory>

#include "host_machine.h"
#include "modules.h"
#include "runner.h"
#include "sound_render.h"
#include "wav_writer.h"

namespace {

std::unique_ptr<sound::Renderer> renderer;
WavWriter wav;
bool playing;

} // namespace

bool sound_start(bool play, const std::string& wav_path, std::string& error) {
    if (!wav_path.empty() && !wav.open(wav_path, sound::SAMPLE_RATE, error)) {
        return false;
    }
    playing = play && audio_open(sound::SAMPLE_RATE);
    if (!playing && !wav.is_open()) {
        return true; // nothing listens: no chip to emulate
    }
    renderer = std::make_unique<sound::Renderer>([](const int16_t* samples, size_t count) {
        wav.write(samples, count);
        if (playing) {
            audio_queue(samples, count);
        }
    });
    host::set_port_listener([](uint16_t port, uint8_t value, uint64_t clock) {
        renderer->port_write(port, value, clock);
    });
    return true;
}

void sound_keep_up() {
    if (renderer) {
        renderer->advance_to(host::pit_clocks());
    }
}

bool sound_playing() {
    return playing;
}

bool sound_stop(bool finished, std::string& error) {
    sound_keep_up();
    host::set_port_listener(nullptr);
    renderer.reset();
    if (playing) {
        audio_close(finished);
        playing = false;
    }
    return wav.close(error);
}

// The runner's view of this module: the functions above with C types.
const SoundModule* ostrin_sound_module(const HostServices* host) {
    module_attach(host);
    static const SoundModule module = {
        [](bool play, const char* wav_path, char* error, size_t size) {
            std::string message;
            bool started = sound_start(play, wav_path, message);
            module_error(message, error, size);
            return started;
        },
        sound_keep_up,
        sound_playing,
        [](bool finished, char* error, size_t size) {
            std::string message;
            bool stopped = sound_stop(finished, message);
            module_error(message, error, size);
            return stopped;
        },
    };
    return &module;
}
