// The FM chip is AdPlug's interface to Nuked OPL3 (CNemuopl): an emulation
// that reproduces Yamaha's silicon at the level of its logic, taken from
// die shots, with the OPL2's own ROM tables; an OPL3 in its power-on mode is
// the OPL2 it was built to replace, and the one difference that shows here,
// the waveform-select bit, is made up for in front of it.
#include "sound_render.h"

#include <adplug/nemuopl.h>

#include <algorithm>

namespace sound {

namespace {

enum : uint16_t {
    PIT_CHANNEL2 = 0x42,
    PIT_COMMAND = 0x43,
    SPEAKER_PORT = 0x61,
    FM_INDEX = 0x388,
    FM_DATA = 0x389,
};
enum : uint64_t { PIT_HZ = 1193181 };
// The speaker's loudness: about a quarter of the full scale, under the FM
// chip's three voices rather than above them.
enum : int16_t { SPEAKER_LEVEL = 6000 };
enum : size_t { CHUNK = 512 };

uint8_t waveform_register(size_t slot) {
    return static_cast<uint8_t>(0xE0 + slot);
}

} // namespace

Renderer::Renderer(Sink sink) : sink_(std::move(sink)), chip_(new CNemuopl(SAMPLE_RATE)) {}

Renderer::~Renderer() = default;

void Renderer::advance_to(uint64_t clock) {
    uint64_t due = clock * SAMPLE_RATE / PIT_HZ;
    if (due > samples_done_) {
        render(static_cast<size_t>(due - samples_done_));
    }
}

void Renderer::port_write(uint16_t port, uint8_t value, uint64_t clock) {
    advance_to(clock);
    if (port == FM_INDEX) {
        fm_index_ = value;
    } else if (port == FM_DATA) {
        fm_write(fm_index_, value);
    } else if (port == PIT_CHANNEL2 || port == PIT_COMMAND || port == SPEAKER_PORT) {
        speaker_write(port, value);
    }
}

void Renderer::fm_write(uint8_t reg, uint8_t value) {
    if (reg == 0x01) {
        waveforms_enabled_ = (value & 0x20) != 0;
        chip_->write(reg, value);
        for (size_t slot = 0; slot < sizeof waveform_regs_; ++slot) {
            chip_->write(waveform_register(slot), waveforms_enabled_ ? waveform_regs_[slot] : 0);
        }
        return;
    }
    if (reg >= 0xE0 && reg < 0xE0 + sizeof waveform_regs_) {
        waveform_regs_[reg - 0xE0] = value & 0x03;
        chip_->write(reg, waveforms_enabled_ ? value & 0x03 : 0);
        return;
    }
    chip_->write(reg, value);
}

// Channel 2 as the speaker code programs it: a command for channel 2, then
// its divisor's bytes; port 61h's low two bits let it through.
void Renderer::speaker_write(uint16_t port, uint8_t value) {
    if (port == PIT_COMMAND) {
        if (value >> 6 == 2 && (value >> 4 & 3) != 0) {
            speaker_access_ = value >> 4 & 3;
            speaker_high_next_ = speaker_access_ == 2;
        }
    } else if (port == PIT_CHANNEL2) {
        if (speaker_access_ == 1) {
            speaker_divisor_ = value;
        } else if (speaker_access_ == 2) {
            speaker_divisor_ = static_cast<uint16_t>(value << 8);
        } else if (speaker_high_next_) {
            speaker_divisor_ = static_cast<uint16_t>((speaker_divisor_ & 0x00FF) | value << 8);
        } else {
            speaker_divisor_ = static_cast<uint16_t>((speaker_divisor_ & 0xFF00) | value);
        }
        if (speaker_access_ == 3) {
            speaker_high_next_ = !speaker_high_next_;
        }
    } else {
        bool on = (value & 3) == 3;
        if (on && !speaker_on_) {
            speaker_phase_ = 0;
        }
        speaker_on_ = on;
    }
}

void Renderer::render(size_t count) {
    int16_t stereo[2 * CHUNK];
    int16_t mono[CHUNK];
    uint64_t period =
        static_cast<uint64_t>(speaker_divisor_ == 0 ? 0x10000 : speaker_divisor_) * SAMPLE_RATE;
    while (count > 0) {
        size_t now = std::min<size_t>(count, CHUNK);
        chip_->update(stereo, static_cast<int>(now));
        for (size_t i = 0; i < now; ++i) {
            int32_t sample = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
            if (speaker_on_) {
                sample += speaker_phase_ < period / 2 ? SPEAKER_LEVEL : -SPEAKER_LEVEL;
                speaker_phase_ = (speaker_phase_ + PIT_HZ) % period;
            }
            mono[i] = static_cast<int16_t>(std::clamp<int32_t>(sample, INT16_MIN, INT16_MAX));
        }
        sink_(mono, now);
        samples_done_ += now;
        count -= now;
    }
}

} // namespace sound
