// The sound card: the rendered samples queued to the default audio device
// through SDL2, which speaks to PipeWire, PulseAudio or ALSA, whichever the
// machine has. Without any (a server, CI) nothing opens and nothing is
// played, and the run goes on.
//
// The samples are made in simulated time, which in these runs follows the
// wall clock; the device is kept about LEAD_MS behind them, enough to ride
// over the gaps between the moments the machine renders and over the stalls
// of a busy machine (120 ms was not, measured under a parallel build). A queue that ran
// dry is primed again with that much silence; one that has run far ahead
// (the machine caught up a stretch of time at once) is let drain.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "runner.h"

namespace {

enum : uint32_t { LEAD_MS = 200, MAX_AHEAD_MS = 1000 };

SDL_AudioDeviceID device;
uint32_t bytes_per_ms;

} // namespace

// Looking for a device, the sound libraries under SDL report every one they
// do not find on stderr (ALSA's "cannot find card '0'"): a machine without
// sound is not an error here, so stderr is closed meanwhile.
static SDL_AudioDeviceID open_device_quietly(const SDL_AudioSpec& wanted) {
    int saved_stderr = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_stderr >= 0 && null >= 0) {
        dup2(null, STDERR_FILENO);
    }
    SDL_AudioDeviceID opened = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        opened = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (opened == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    if (saved_stderr >= 0) {
        dup2(saved_stderr, STDERR_FILENO);
        close(saved_stderr);
    }
    if (null >= 0) {
        close(null);
    }
    return opened;
}

bool audio_open(uint32_t sample_rate) {
    // SDL's own signal handlers would take Ctrl-C away from the runner.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_AudioSpec wanted = {};
    wanted.freq = static_cast<int>(sample_rate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    device = open_device_quietly(wanted);
    if (device == 0) {
        return false;
    }
    bytes_per_ms = sample_rate * 2 / 1000;
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void audio_queue(const int16_t* samples, size_t count) {
    if (device == 0) {
        return;
    }
    uint32_t queued = SDL_GetQueuedAudioSize(device);
    if (queued > MAX_AHEAD_MS * bytes_per_ms) {
        return;
    }
    if (queued == 0) {
        std::vector<uint8_t> silence(LEAD_MS * bytes_per_ms);
        SDL_QueueAudio(device, silence.data(), static_cast<uint32_t>(silence.size()));
    }
    SDL_QueueAudio(device, samples, static_cast<uint32_t>(count * 2));
}

void audio_close(bool play_out) {
    if (device == 0) {
        return;
    }
    while (play_out && SDL_GetQueuedAudioSize(device) > 0) {
        SDL_Delay(10);
    }
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
