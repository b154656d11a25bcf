// The rendered sound of the simulated PC, measured as a listener would: the
// pitch of the tune's first lead note and of a speaker tone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host_machine.h"
#include "platform.h"
#include "music/song_walk.h"
#include "sound_render.h"

namespace {

constexpr double RATE = sound::SAMPLE_RATE;

struct PortEvent {
    uint16_t port;
    uint8_t value;
    uint64_t clock;
};

class SoundRender : public ::testing::Test {
  protected:
    void SetUp() override {
        host::reset_machine();
        host::set_timer_body(fm_tick);
        fm_reset();
        host::set_port_listener([this](uint16_t port, uint8_t value, uint64_t clock) {
            events.push_back({port, value, clock});
        });
    }
    void TearDown() override {
        host::set_port_listener(nullptr);
        fm_reset();
    }

    std::vector<int16_t> render(const std::vector<PortEvent>& writes) {
        std::vector<int16_t> samples;
        sound::Renderer renderer([&](const int16_t* data, size_t count) {
            samples.insert(samples.end(), data, data + count);
        });
        for (const PortEvent& e : writes) {
            renderer.port_write(e.port, e.value, e.clock);
        }
        renderer.advance_to(host::pit_clocks());
        return samples;
    }

    std::vector<PortEvent> events;
};

size_t sample_at(uint64_t clock) {
    return static_cast<size_t>(clock * sound::SAMPLE_RATE / 1193181);
}

// The power of frequency f in samples [from, from + count), by a
// Hann-windowed Fourier sum.
double power_at(const std::vector<int16_t>& samples, size_t from, size_t count, double f) {
    double re = 0, im = 0;
    for (size_t i = 0; i < count; ++i) {
        double window = 0.5 - 0.5 * std::cos(2 * M_PI * i / (count - 1));
        double angle = 2 * M_PI * f * i / RATE;
        re += window * samples[from + i] * std::cos(angle);
        im += window * samples[from + i] * std::sin(angle);
    }
    return re * re + im * im;
}

// The strongest frequency between low and high Hz: in steps of a hertz,
// then of a twentieth around the best.
double peak_frequency(const std::vector<int16_t>& samples, size_t from, size_t count, double low,
                      double high) {
    double best = low;
    for (double step : {1.0, 0.05}) {
        double best_power = -1;
        for (double f = low; f <= high; f += step) {
            double power = power_at(samples, from, count, f);
            if (power > best_power) {
                best_power = power;
                best = f;
            }
        }
        low = best - 1;
        high = best + 1;
    }
    return best;
}

double rms(const std::vector<int16_t>& samples, size_t from, size_t count) {
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / count);
}

TEST_F(SoundRender, FirstLeadNoteSoundsAtTheNoteTablesPitch) {
    // The installer's start of the music, and its first second.
    fm_pause();
    fm_timer_hook(1);
    fm_set_volume(63);
    fm_resume();
    fm_start();
    host::advance_ticks(200);

    // The lead alone: the other channels are never keyed on.
    std::vector<PortEvent> lead;
    uint8_t index = 0;
    uint8_t carrier_multiple = 0;
    uint64_t key_on = 0;
    for (PortEvent e : events) {
        if (e.port == FM_INDEX_PORT) {
            index = e.value;
        } else if (e.port == FM_DATA_PORT) {
            if (index > 0xB0 && index <= 0xB8) {
                e.value &= static_cast<uint8_t>(~0x20);
            }
            if (index == 0x23 && key_on == 0) {
                carrier_multiple = e.value & 0x0F;
            }
            if (index == 0xB0 && (e.value & 0x20) != 0 && key_on == 0) {
                key_on = e.clock;
            }
        }
        lead.push_back(e);
    }
    ASSERT_NE(key_on, 0u);

    // The song's first lead note, at the note table's block and frequency
    // number, sounds that times the carrier's multiple (field 0 is one half).
    // The player changes neither the song nor the table.
    const SongImage& song = fm_block.song;
    uint16_t first_pattern = song_word(song, ORDER_LIST_OFFSET);
    PatternWalk walk = walk_pattern(song, first_pattern);
    ASSERT_TRUE(has_event(walk.rows[0], 0));
    uint16_t entry = fm_block.note_table[note_of(walk.rows[0].events[0])];
    const double MULTIPLES[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
    double expected = (entry & 0x3FF) * 49716.0 / std::pow(2.0, 20 - (entry >> 10 & 7)) *
                      MULTIPLES[carrier_multiple];
    EXPECT_NEAR(expected, 440.0, 440.0 * 0.015); // A4, as the song names it

    std::vector<int16_t> samples = render(lead);
    // 200 ms from 20 ms after the key-on: inside the note's 240 ms.
    size_t from = sample_at(key_on) + sound::SAMPLE_RATE / 50;
    size_t count = sound::SAMPLE_RATE / 5;
    ASSERT_LE(from + count, samples.size());
    EXPECT_GT(rms(samples, from, count), 300.0);
    EXPECT_NEAR(peak_frequency(samples, from, count, expected * 0.9, expected * 1.1), expected,
                expected * 0.005);
}

TEST_F(SoundRender, SpeakerToneSoundsAtItsFrequencyUntilSwitchedOff) {
    delay_ms(10);
    uint64_t on = host::pit_clocks();
    speaker_on(1000);
    delay_ms(200);
    uint64_t off = host::pit_clocks();
    speaker_off();
    delay_ms(100);
    std::vector<int16_t> samples = render(events);

    size_t from = sample_at(on);
    size_t count = sample_at(off) - from;
    EXPECT_NEAR(peak_frequency(samples, from, count, 800, 1200), 1000.0, 5.0);
    EXPECT_GT(rms(samples, from, count), 1000.0);
    EXPECT_EQ(rms(samples, 0, from), 0.0);
    EXPECT_EQ(rms(samples, sample_at(off) + 1, samples.size() - sample_at(off) - 1), 0.0);
    EXPECT_EQ(samples.size(), sample_at(host::pit_clocks()));
}

// Channel 0's carrier alone at 440 Hz with the half-sine waveform: an OPL2
// plays it only while register 01h enables waveform select, else a sine.
TEST(SoundRenderChip, WaveformsNeedWaveformSelectAsOnAnOpl2) {
    for (bool enabled : {false, true}) {
        std::vector<int16_t> samples;
        sound::Renderer renderer([&](const int16_t* data, size_t count) {
            samples.insert(samples.end(), data, data + count);
        });
        const uint8_t writes[][2] = {
            {0x01, static_cast<uint8_t>(enabled ? 0x20 : 0x00)},
            {0x40, 0x3F}, // the modulator silent
            {0x23, 0x21}, // the carrier: sustained, multiple 1
            {0x43, 0x00},
            {0x63, 0xF0},
            {0x83, 0x00},
            {0xE3, 0x01}, // half-sine
            {0xC0, 0x01},
            {0xA0, 0x41},
            {0xB0, 0x32}, // 440 Hz (block 4), keyed on
        };
        for (const auto& w : writes) {
            renderer.port_write(FM_INDEX_PORT, w[0], 0);
            renderer.port_write(FM_DATA_PORT, w[1], 0);
        }
        renderer.advance_to(1193181 / 5);
        auto [low, high] = std::minmax_element(samples.begin() + 2000, samples.end());
        int weaker = std::min(-*low, static_cast<int>(*high));
        int stronger = std::max(-*low, static_cast<int>(*high));
        ASSERT_GT(stronger, 1000);
        if (enabled) {
            EXPECT_LT(weaker, stronger / 20) << "a half-sine has one side only";
        } else {
            EXPECT_GT(weaker, stronger * 9 / 10) << "a sine has both";
        }
    }
}

} // namespace
