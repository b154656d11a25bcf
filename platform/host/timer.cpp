// Interrupt vectors, the system timer's interrupt 8 and the simulated time.
//
// The vector table lies at 0000:0000 of conventional memory, four bytes an
// entry (offset, then segment), where the program reads and writes it. Two
// handlers exist on this machine: the BIOS clock handler, which counts the
// day's ticks at 0040:006C and acknowledges the interrupt controller, and
// the platform's timer stub, which calls the program's timer body (the music
// player's fm_tick, given by set_timer_body) and passes the interrupt on to
// the far address it returns; without a body the stub only acknowledges the
// interrupt controller.
//
// Time is counted in the PIT's input clocks (1,193,181 Hz). It passes only
// when a test advances it, when the program waits (delay_ms), or, in an
// interactive run, by the wall clock; channel 0 fires interrupt 8 every
// `divisor` clocks.
#include <chrono>
#include <thread>

#include "host_internal.h"
#include "host_machine.h"
#include "pc.h"
#include "platform.h"

enum : uint32_t {
    BIOS_TIMER_HANDLER = 0xF000FEA5,
    BIOS_IRET = 0xF000FF53,
    TIMER_STUB = 0xF000E100,
    TICKS_PER_DAY = 0x1800B0,
};

using WallClock = std::chrono::steady_clock;

struct Timer {
    uint64_t interrupts_fired;
    uint64_t clocks;           // PIT input clocks since power-on
    uint64_t clocks_into_tick; // toward channel 0's next interrupt
    uint32_t bios_calls;
    bool in_interrupt;
    bool real_time;
    WallClock::time_point wall_accounted;
    WallClock::time_point view_shown;
    std::function<void()> view;
    uint32_t (*body)(); // behind the timer stub
};

static Timer timer;
// A setting of the run, not of the machine: power-on leaves it alone.
static std::function<void()> poll_hook;

uint32_t int_get_vector(uint8_t number) {
    uint16_t offset = far_peek16(0, static_cast<uint16_t>(number * 4));
    uint16_t segment = far_peek16(0, static_cast<uint16_t>(number * 4 + 2));
    return static_cast<uint32_t>(segment) << 16 | offset;
}

void int_set_vector(uint8_t number, uint32_t far_address) {
    far_poke16(0, static_cast<uint16_t>(number * 4), static_cast<uint16_t>(far_address));
    far_poke16(0, static_cast<uint16_t>(number * 4 + 2), static_cast<uint16_t>(far_address >> 16));
}

uint32_t timer_stub_address(void) {
    return TIMER_STUB;
}

static void bios_timer_handler() {
    uint32_t ticks = far_peek16(BDA_SEGMENT, BDA_TICK_COUNT) |
                     static_cast<uint32_t>(far_peek16(BDA_SEGMENT, BDA_TICK_COUNT + 2)) << 16;
    if (++ticks >= TICKS_PER_DAY) {
        ticks = 0;
        far_poke8(BDA_SEGMENT, BDA_MIDNIGHT, 1);
    }
    far_poke16(BDA_SEGMENT, BDA_TICK_COUNT, static_cast<uint16_t>(ticks));
    far_poke16(BDA_SEGMENT, BDA_TICK_COUNT + 2, static_cast<uint16_t>(ticks >> 16));
    ++timer.bios_calls;
    port_out8(0x20, 0x20);
}

// One interrupt 8, dispatched through the vector table. A vector that
// leads to neither handler runs nothing (the interrupt is lost); the hop
// limit keeps a stub that names itself from looping.
static void fire_timer_interrupt() {
    ++timer.interrupts_fired;
    timer.in_interrupt = true;
    uint32_t vector = int_get_vector(8);
    for (int hop = 0; hop < 4; ++hop) {
        if (vector == TIMER_STUB) {
            if (timer.body == nullptr) {
                port_out8(0x20, 0x20);
                break;
            }
            vector = timer.body();
            if (vector == 0) {
                break; // the body sent the end-of-interrupt itself
            }
        } else {
            if (vector == BIOS_TIMER_HANDLER) {
                bios_timer_handler();
            }
            break;
        }
    }
    timer.in_interrupt = false;
}

static uint32_t tick_clocks() {
    uint16_t divisor = pit_channel_divisor(0);
    return divisor == 0 ? 0x10000 : divisor;
}

// Interrupts wait while the program has them disabled or one is running.
// No clock toward the next tick (a run without real time, polled at every
// port access and DOS call) is the quick answer: a tick takes at least one.
static void fire_due_interrupts() {
    while (timer.clocks_into_tick != 0 && !timer.in_interrupt && irqs_enabled() &&
           timer.clocks_into_tick >= tick_clocks()) {
        timer.clocks_into_tick -= tick_clocks();
        fire_timer_interrupt();
    }
}

void timer_pass_clocks(uint64_t clocks) {
    timer.clocks += clocks;
    timer.clocks_into_tick += clocks;
    fire_due_interrupts();
}

uint64_t timer_interrupts_fired() {
    return timer.interrupts_fired;
}

uint64_t pit_clocks_elapsed() {
    return timer.clocks;
}

bool real_time_on() {
    return timer.real_time;
}

void timer_power_on() {
    for (int number = 0; number < 256; ++number) {
        int_set_vector(static_cast<uint8_t>(number), BIOS_IRET);
    }
    int_set_vector(8, BIOS_TIMER_HANDLER);
    far_poke16(BDA_SEGMENT, BDA_TICK_COUNT, 0);
    far_poke16(BDA_SEGMENT, BDA_TICK_COUNT + 2, 0);
    far_poke8(BDA_SEGMENT, BDA_MIDNIGHT, 0);
    timer.interrupts_fired = 0;
    timer.clocks = 0;
    timer.clocks_into_tick = 0;
    timer.bios_calls = 0;
    timer.in_interrupt = false;
    timer.body = nullptr;
}

// Behind by more than this (the process was stopped, a debugger sat on
// it), the clock jumps instead of firing a burst of interrupts.
enum : uint64_t { MAX_CATCH_UP_CLOCKS = PIT_CLOCK_HZ };

void host_clock_poll() {
    if (timer.in_interrupt) {
        return;
    }
    if (poll_hook) {
        poll_hook();
    }
    WallClock::time_point now{};
    if (timer.real_time) {
        now = WallClock::now();
        auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(now - timer.wall_accounted)
                .count();
        uint64_t clocks = static_cast<uint64_t>(micros) * PIT_CLOCK_HZ / 1000000;
        // Only whole clocks are taken off the wall clock, so none is lost.
        timer.wall_accounted +=
            std::chrono::microseconds(static_cast<int64_t>(clocks * 1000000 / PIT_CLOCK_HZ));
        if (clocks > MAX_CATCH_UP_CLOCKS) {
            timer.wall_accounted = now;
            clocks = MAX_CATCH_UP_CLOCKS;
        }
        timer.clocks += clocks;
        timer.clocks_into_tick += clocks;
    }
    fire_due_interrupts();
    if (timer.view && now - timer.view_shown >= std::chrono::milliseconds(40)) {
        timer.view_shown = now;
        timer.view();
    }
}

void timer_sleep_real(uint32_t milliseconds) {
    WallClock::time_point until = WallClock::now() + std::chrono::milliseconds(milliseconds);
    while (WallClock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        host_clock_poll();
    }
}

namespace host {

void advance_ticks(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        timer.clocks += tick_clocks();
        fire_timer_interrupt();
    }
}

uint32_t bios_tick_count() {
    return far_peek16(BDA_SEGMENT, BDA_TICK_COUNT) |
           static_cast<uint32_t>(far_peek16(BDA_SEGMENT, BDA_TICK_COUNT + 2)) << 16;
}

uint32_t bios_timer_calls() {
    return timer.bios_calls;
}

uint32_t bios_timer_handler_address() {
    return BIOS_TIMER_HANDLER;
}

void set_real_time(bool on, std::function<void()> view) {
    timer.real_time = on;
    timer.view = on ? std::move(view) : nullptr;
    timer.wall_accounted = WallClock::now();
    timer.view_shown = timer.wall_accounted;
}

void set_timer_body(uint32_t (*body)()) {
    timer.body = body;
}

void catch_up_clock() {
    host_clock_poll();
}

void set_poll_hook(std::function<void()> hook) {
    poll_hook = std::move(hook);
}

uint64_t pit_clocks() {
    return timer.clocks;
}

} // namespace host
