// The I/O ports the installer touches: the interval timer (40h-43h), the
// speaker gate (61h), the interrupt controller (20h, 21h) and the FM chip
// (388h index/status, 389h data). Every write is recorded with the number
// of timer interrupts fired before it, so tests see the order and the
// timing of what the program sent; a run that keeps no record (the runner
// without a capture) passes each write to its listener only, so that its
// memory stays the same however long it runs.
#include <functional>
#include <vector>

#include "host_internal.h"
#include "host_machine.h"
#include "pc.h"
#include "platform.h"

enum : uint16_t {
    PIC_COMMAND = 0x20,
    PIC_MASK = 0x21,
    PIT_CHANNEL0 = 0x40,
    PIT_CHANNEL2 = 0x42,
    PIT_COMMAND = 0x43,
    SPEAKER_PORT = 0x61,
    FM_STATUS = 0x388,
    FM_DATA = 0x389,
};

// One PIT channel: the access mode of its last command (1 low byte, 2 high
// byte, 3 low then high) and where a two-byte divisor stands.
struct PitChannel {
    uint16_t divisor;
    uint8_t access;
    uint8_t mode;
    bool high_next;
};

struct Ports {
    PitChannel pit[3];
    uint8_t port61;
    uint8_t pic_mask;
    uint8_t fm_index;
    uint8_t fm_registers[256];
    bool fm_present;
    bool irqs_enabled;
    uint32_t eoi_count;
    std::vector<host::PortWrite> writes;
};

static Ports ports;
// Settings of the run, not of the machine: power-on leaves them alone.
static bool recording = true;
static host::PortListener listener;

void ports_power_on() {
    ports.pit[0] = {0, 3, 3, false};
    ports.pit[1] = {18, 1, 2, false};
    ports.pit[2] = {0, 3, 3, false};
    ports.port61 = 0;
    ports.pic_mask = 0;
    ports.fm_index = 0;
    for (uint8_t& value : ports.fm_registers) {
        value = 0;
    }
    ports.fm_present = true;
    ports.irqs_enabled = true;
    ports.eoi_count = 0;
    ports.writes.clear();
}

uint16_t pit_channel_divisor(uint8_t channel) {
    return ports.pit[channel].divisor;
}

bool irqs_enabled() {
    return ports.irqs_enabled;
}

static void pit_command(uint8_t value) {
    uint8_t channel = value >> 6;
    uint8_t access = (value >> 4) & 3;
    if (channel == 3 || access == 0) {
        return; // read-back and counter latch change no divisor
    }
    PitChannel& pit = ports.pit[channel];
    pit.access = access;
    pit.mode = (value >> 1) & 7;
    pit.high_next = access == 2;
}

static void pit_data(uint8_t channel, uint8_t value) {
    PitChannel& pit = ports.pit[channel];
    if (pit.access == 1) {
        pit.divisor = value;
    } else if (pit.access == 2) {
        pit.divisor = static_cast<uint16_t>(value << 8);
    } else if (pit.high_next) {
        pit.divisor = static_cast<uint16_t>((pit.divisor & 0x00FF) | value << 8);
    } else {
        pit.divisor = static_cast<uint16_t>((pit.divisor & 0xFF00) | value);
    }
    if (pit.access == 3) {
        pit.high_next = !pit.high_next;
    }
    if (channel == 2) {
        speaker_gate_changed(ports.port61, pit.divisor);
    }
}

uint8_t port_in8(uint16_t port) {
    host_clock_poll();
    switch (port) {
    case PIT_CHANNEL0:
    case PIT_CHANNEL2: {
        // The simulated counters do not count down between interrupts: a
        // read gives the divisor's bytes.
        PitChannel& pit = ports.pit[port - PIT_CHANNEL0];
        return static_cast<uint8_t>(pit.high_next ? pit.divisor >> 8 : pit.divisor);
    }
    case PIC_MASK:
        return ports.pic_mask;
    case SPEAKER_PORT:
        return ports.port61;
    case FM_STATUS:
        return ports.fm_present ? 0x06 : 0xFF;
    default:
        return 0xFF; // nothing answers
    }
}

void port_out8(uint16_t port, uint8_t value) {
    host_clock_poll();
    if (recording) {
        ports.writes.push_back({port, value, timer_interrupts_fired()});
    }
    if (listener) {
        listener(port, value, pit_clocks_elapsed());
    }
    switch (port) {
    case PIT_COMMAND:
        pit_command(value);
        break;
    case PIT_CHANNEL0:
    case PIT_CHANNEL2:
        pit_data(static_cast<uint8_t>(port - PIT_CHANNEL0), value);
        break;
    case SPEAKER_PORT:
        ports.port61 = value;
        speaker_gate_changed(value, ports.pit[2].divisor);
        break;
    case PIC_COMMAND:
        if (value == 0x20) {
            ++ports.eoi_count;
        }
        break;
    case PIC_MASK:
        ports.pic_mask = value;
        break;
    case FM_STATUS:
        ports.fm_index = value;
        break;
    case FM_DATA:
        ports.fm_registers[ports.fm_index] = value;
        break;
    default:
        break;
    }
}

void irq_disable(void) {
    ports.irqs_enabled = false;
}

void irq_enable(void) {
    ports.irqs_enabled = true;
    host_clock_poll();
}

namespace host {

const std::vector<PortWrite>& port_writes() {
    return ports.writes;
}

void set_port_recording(bool on) {
    recording = on;
}

void set_port_listener(PortListener port_listener) {
    listener = std::move(port_listener);
}

void set_fm_present(bool present) {
    ports.fm_present = present;
}

uint16_t pit_divisor() {
    return ports.pit[0].divisor;
}

uint32_t eoi_count() {
    return ports.eoi_count;
}

uint8_t fm_register(uint8_t index) {
    return ports.fm_registers[index];
}

} // namespace host
