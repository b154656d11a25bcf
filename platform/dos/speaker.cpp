// The speaker through PIT channel 2 and port 61h, and a busy wait on the
// BIOS tick count.
#include "platform.h"

enum : uint16_t {
    PIT_CHANNEL2 = 0x42,
    PIT_COMMAND = 0x43,
    SPEAKER_PORT = 0x61,
    BDA_TICKS = 0x6C,
};

void speaker_on(uint16_t frequency_hz) {
    uint16_t divisor = static_cast<uint16_t>(1193181UL / frequency_hz);
    port_out8(PIT_COMMAND, 0xB6); // channel 2, low then high byte, square wave
    port_out8(PIT_CHANNEL2, static_cast<uint8_t>(divisor));
    port_out8(PIT_CHANNEL2, static_cast<uint8_t>(divisor >> 8));
    port_out8(SPEAKER_PORT, static_cast<uint8_t>(port_in8(SPEAKER_PORT) | 0x03));
}

void speaker_off(void) {
    port_out8(SPEAKER_PORT, static_cast<uint8_t>(port_in8(SPEAKER_PORT) & ~0x03));
}

// Counts the passes of PIT channel 0 through its reload: the counter jumps
// up at every period, whatever the divisor, so the wait measures time in
// input clocks (1,193,181 a second) both at the standard rate and while the
// music has sped the timer up. The latched count is read low byte first.
static uint16_t read_channel0(void) {
    irq_disable();
    port_out8(PIT_COMMAND, 0x00); // latch channel 0
    uint16_t low = port_in8(0x40);
    uint16_t count = static_cast<uint16_t>(low | port_in8(0x40) << 8);
    irq_enable();
    return count;
}

void delay_ms(uint16_t milliseconds) {
    // Channel 0 in mode 3 counts down by 2 per input clock: 2,386 counts a
    // millisecond.
    uint32_t remaining = static_cast<uint32_t>(milliseconds) * 2386;
    uint16_t last = read_channel0();
    while (remaining > 0) {
        uint16_t now = read_channel0();
        uint16_t elapsed = static_cast<uint16_t>(last - now);
        if (now > last) {
            // Reloaded: with the reload value unknown, count the step as the
            // smallest one that can have happened.
            elapsed = 2;
        }
        remaining = elapsed >= remaining ? 0 : remaining - elapsed;
        last = now;
    }
}
