// The simulated PC's sound, rendered from its port writes: the FM chip's
// registers (ports 388h/389h) played by an emulated OPL chip, and the PC
// speaker (channel 2 of the interval timer, gated by port 61h) as a square
// wave, mixed into one stream of 16-bit mono samples in simulated time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class Copl;

namespace sound {

// The OPL2's own output rate (its 3.579545 MHz clock / 72): the chip's
// samples are taken as they are, with nothing resampled.
enum : uint32_t { SAMPLE_RATE = 49716 };

using Sink = std::function<void(const int16_t* samples, size_t count)>;

class Renderer {
  public:
    explicit Renderer(Sink sink);
    ~Renderer();
    // A port write at clock (PIT input clocks since power-on): the sound up
    // to that moment is rendered first.
    void port_write(uint16_t port, uint8_t value, uint64_t clock);
    // Renders the sound up to clock.
    void advance_to(uint64_t clock);

  private:
    void render(size_t count);
    void fm_write(uint8_t reg, uint8_t value);
    void speaker_write(uint16_t port, uint8_t value);

    Sink sink_;
    std::unique_ptr<Copl> chip_;
    uint64_t samples_done_ = 0;
    uint8_t fm_index_ = 0;
    // The OPL2 plays the waveforms of registers E0h-F5h only while bit 5 of
    // register 01h is set; the OPL3 emulated here plays them always, so the
    // values are kept and handed on as the OPL2 would use them.
    bool waveforms_enabled_ = false;
    uint8_t waveform_regs_[0x16] = {};
    // The speaker: channel 2's divisor as programmed, port 61h's gate bits,
    // and the square wave's phase in units of 1 / (SAMPLE_RATE) PIT clocks.
    uint16_t speaker_divisor_ = 0;
    uint8_t speaker_access_ = 3;
    bool speaker_high_next_ = false;
    bool speaker_on_ = false;
    uint64_t speaker_phase_ = 0;
};

} // namespace sound
