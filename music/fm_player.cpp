// The player's entry points for the main thread. Each write to a field that
// fm_tick also reads is one 16-bit store; the chip is written here only
// while started is clear (fm_tick owns it while started is set).
#include "music/fm_player.h"

#include "platform.h"

namespace {

enum : uint16_t {
    STATUS_OPL2 = 0x06,
    STATUS_OPL3 = 0x00,
    TIMER_VECTOR = 8,
    PIT_COMMAND_PORT = 0x43,
    PIT_CHANNEL0_PORT = 0x40,
    PIT_CHANNEL0_SQUARE = 0x36, // channel 0, low then high byte, mode 3, binary
    REG_WAVE_SELECT = 0x0120,   // waveform selection enabled
    REG_TIMER_RESET = 0x0480,   // timer flags reset
    REG_KEY_ON = 0xB0,
    START_SPEED = 6,
    START_COUNTDOWN = 24,
};

void write_chip_reset(void) {
    fm_write(REG_WAVE_SELECT);
    fm_write(REG_TIMER_RESET);
}

// Key-off for all nine channels, the one the player never uses included.
void write_keys_off(void) {
    for (uint16_t ch = 0; ch < 9; ++ch) {
        fm_write(static_cast<uint16_t>((REG_KEY_ON + ch) << 8));
    }
}

void program_timer(uint16_t divisor) {
    port_out8(PIT_COMMAND_PORT, PIT_CHANNEL0_SQUARE);
    port_out8(PIT_CHANNEL0_PORT, static_cast<uint8_t>(divisor));
    port_out8(PIT_CHANNEL0_PORT, static_cast<uint8_t>(divisor >> 8));
}

} // namespace

uint16_t fm_detect(void) {
    uint8_t status = port_in8(FM_INDEX_PORT);
    return status == STATUS_OPL2 || status == STATUS_OPL3 ? 1 : 0;
}

// Interrupts stay off while the vector and the rate change together, so
// fm_tick never runs half installed.
void fm_timer_hook(uint16_t mode) {
    irq_disable();
    if (mode == 1) {
        uint32_t old = int_get_vector(TIMER_VECTOR);
        fm_block.old_timer_handler[0] = static_cast<uint16_t>(old);
        fm_block.old_timer_handler[1] = static_cast<uint16_t>(old >> 16);
        int_set_vector(TIMER_VECTOR, timer_stub_address());
        program_timer(TIMER_STEP);
    } else {
        int_set_vector(TIMER_VECTOR, static_cast<uint32_t>(fm_block.old_timer_handler[1]) << 16 |
                                         fm_block.old_timer_handler[0]);
        program_timer(0); // 65,536: the standard rate
    }
    irq_enable();
}

void fm_pause(void) {
    fm_block.paused = 1;
}

void fm_resume(void) {
    fm_block.paused = 0;
    write_keys_off();
}

void fm_set_volume(uint16_t volume) {
    fm_block.master_volume = static_cast<int16_t>(-((volume & 63) + 1));
}

void fm_start(void) {
    fm_block.order_position = 0;
    fm_block.pattern_offset = fm_block.song.words[ORDER_LIST_OFFSET / 2];
    fm_block.row_offset = 0;
    fm_block.rows_done = 0;
    fm_block.speed = START_SPEED;
    fm_block.countdown = START_COUNTDOWN;

    write_chip_reset();
    for (uint16_t i = 0; i < INSTRUMENT_WORDS; ++i) {
        fm_write(fm_block.song.words[i]);
    }
    for (uint16_t ch = 0; ch < FM_CHANNELS; ++ch) {
        uint16_t level_word = fm_block.song.words[ch * INSTRUMENT_BLOCK_WORDS + LEVEL_WORD];
        fm_block.carrier_regs[ch] = level_word;
        fm_block.channel_levels[ch] = static_cast<uint16_t>(63 - (level_word & 0x3F));
    }
    fm_block.started = 1;
}

void fm_stop(void) {
    fm_block.started = 0;
    fm_block.order_position = 0;
    fm_block.pattern_offset = 0;
    fm_block.row_offset = 0;
    fm_block.rows_done = 0;
    fm_block.speed = 0;
    fm_block.countdown = 0;
    write_chip_reset();
    write_keys_off();
}
