// The PC speaker: channel 2 of the interval timer drives it while both
// speaker bits of port 61h are set. A tone is recorded as a beep when it
// ends, with the simulated time it sounded.
#include <vector>

#include "host_machine.h"
#include "pc.h"
#include "platform.h"

struct Speaker {
    bool sounding;
    uint16_t divisor;
    uint64_t started_at; // PIT clocks
    // The frequency speaker_on was asked for, with its divisor: a beep
    // reports the asked frequency rather than the one the divisor rounds to.
    uint16_t asked_hz;
    uint16_t asked_divisor;
    uint64_t delay_remainder; // thousandths of a PIT clock carried between delays
    std::vector<host::Beep> beeps;
};

static Speaker speaker;

static uint32_t clocks_to_ms(uint64_t clocks) {
    return static_cast<uint32_t>((clocks * 1000 + PIT_CLOCK_HZ / 2) / PIT_CLOCK_HZ);
}

static void tone_ends() {
    uint32_t divisor = speaker.divisor == 0 ? 0x10000 : speaker.divisor;
    uint16_t hz = speaker.divisor == speaker.asked_divisor
                      ? speaker.asked_hz
                      : static_cast<uint16_t>((PIT_CLOCK_HZ + divisor / 2) / divisor);
    speaker.beeps.push_back({hz, clocks_to_ms(pit_clocks_elapsed() - speaker.started_at)});
}

void speaker_gate_changed(uint8_t port61, uint16_t channel2_divisor) {
    bool sounding = (port61 & 3) == 3;
    if (speaker.sounding && (!sounding || channel2_divisor != speaker.divisor)) {
        tone_ends();
    }
    if (sounding && (!speaker.sounding || channel2_divisor != speaker.divisor)) {
        speaker.started_at = pit_clocks_elapsed();
    }
    speaker.sounding = sounding;
    speaker.divisor = channel2_divisor;
}

void speaker_power_on() {
    speaker = Speaker{};
}

void speaker_on(uint16_t frequency_hz) {
    if (frequency_hz == 0) {
        return; // no divisor gives it
    }
    uint32_t divisor = PIT_CLOCK_HZ / frequency_hz;
    speaker.asked_hz = frequency_hz;
    speaker.asked_divisor = static_cast<uint16_t>(divisor > 0xFFFF ? 0 : divisor);
    port_out8(0x43, 0xB6); // channel 2, low then high byte, square wave
    port_out8(0x42, static_cast<uint8_t>(speaker.asked_divisor));
    port_out8(0x42, static_cast<uint8_t>(speaker.asked_divisor >> 8));
    port_out8(0x61, static_cast<uint8_t>(port_in8(0x61) | 3));
}

void speaker_off(void) {
    port_out8(0x61, static_cast<uint8_t>(port_in8(0x61) & ~3));
}

void delay_ms(uint16_t milliseconds) {
    if (real_time_on()) {
        timer_sleep_real(milliseconds);
        return;
    }
    uint64_t thousandths =
        static_cast<uint64_t>(milliseconds) * PIT_CLOCK_HZ + speaker.delay_remainder;
    speaker.delay_remainder = thousandths % 1000;
    timer_pass_clocks(thousandths / 1000);
}

namespace host {

const std::vector<Beep>& beeps() {
    return speaker.beeps;
}

} // namespace host
