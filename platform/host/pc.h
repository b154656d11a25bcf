// The parts of the simulated PC as they see each other: power-on resets,
// the BIOS data area layout, the timer's clock and the stop of a run.
// Only platform/host includes this.
#pragma once

#include <stdint.h>

// ---------------------------------------------------------------- BIOS data area
enum : uint16_t {
    BDA_KEYBOARD_BUFFER = 0x001E, // 16 words, circular
    BDA_KEYBOARD_BUFFER_END = 0x003E,
    BDA_VIDEO_MODE = 0x0049,
    BDA_VIDEO_COLUMNS = 0x004A,
    BDA_VIDEO_PAGE_BYTES = 0x004C,
    BDA_VIDEO_PAGE_START = 0x004E,
    BDA_CURSOR_POSITION = 0x0050, // page 0: row << 8 | column
    BDA_CURSOR_SHAPE = 0x0060,    // start line << 8 | end line
    BDA_VIDEO_PAGE = 0x0062,
    BDA_CRTC_PORT = 0x0063,
    BDA_TICK_COUNT = 0x006C,
    BDA_MIDNIGHT = 0x0070,
    BDA_KEYBOARD_START = 0x0080,
    BDA_KEYBOARD_END = 0x0082,
    BDA_VIDEO_ROWS = 0x0084, // rows - 1
};

// ---------------------------------------------------------------- power-on
void video_power_on();
void keyboard_power_on();
void ports_power_on();
void timer_power_on();
void speaker_power_on();

// ---------------------------------------------------------------- video (video.cpp)
// Page 0's cursor as the BIOS keeps it; the console moves it as it writes.
uint16_t video_cursor_position();
void video_set_cursor_position(uint16_t position);

// ---------------------------------------------------------------- ports (ports.cpp)
enum : uint32_t { PIT_CLOCK_HZ = 1193181 };
// Divisors as programmed; 0 stands for 65536.
uint16_t pit_channel_divisor(uint8_t channel);
bool irqs_enabled();

// ---------------------------------------------------------------- timer (timer.cpp)
// Timer interrupts fired since power-on (the tick stamp of port records).
uint64_t timer_interrupts_fired();
// PIT input clocks since power-on: the simulated time.
uint64_t pit_clocks_elapsed();
// Lets the given number of PIT input clocks pass, firing channel 0's
// interrupts as they fall due at its current rate.
void timer_pass_clocks(uint64_t clocks);
bool real_time_on();
// Interactive runs: waits on the wall clock while the timer keeps firing.
void timer_sleep_real(uint32_t milliseconds);

// ---------------------------------------------------------------- speaker (speaker.cpp)
// Port 61h's speaker bits or channel 2's divisor changed: a tone starts or
// ends.
void speaker_gate_changed(uint8_t port61, uint16_t channel2_divisor);

// ---------------------------------------------------------------- the run (machine.cpp)
// Ends the running program with the code: the same path as dos_exit.
[[noreturn]] void machine_stop(int code);
