// The chip side of the player: the register write and the timer
// interrupt's body, one tick of the song. The platform's stub calls fm_tick
// with interrupts disabled and, when it returns a far address, passes the
// interrupt on there.
#include "music/fm_player.h"
#include "music/song_words.h"

#include "platform.h"

namespace {

enum : uint16_t {
    PIC_COMMAND_PORT = 0x20,
    END_OF_INTERRUPT = 0x20,
    REG_FREQUENCY_LOW = 0xA0,
    REG_KEY_ON = 0xB0,
    KEY_ON_BIT = 0x20,
    INDEX_WAITS = 6,
    DATA_WAITS = 28,
};

// The row's words are counted straight into queue_count: nothing reads the
// queue while fm_tick runs.
void queue(uint16_t register_number, uint16_t value) {
    fm_block.write_queue[fm_block.queue_count++] =
        static_cast<uint16_t>(register_number << 8 | (value & 0xFF));
}

uint16_t song_word(uint16_t offset) {
    return fm_block.song.words[offset >> 1];
}

// The carrier's level at the master volume; the key-scale bits stay.
void queue_level(uint16_t ch, uint16_t level) {
    uint16_t carrier = fm_block.carrier_regs[ch];
    uint16_t volume = static_cast<uint16_t>(fm_block.master_volume);
    uint16_t attenuation = static_cast<uint16_t>(63 - ((level * volume) >> 6));
    queue(carrier >> 8, (carrier & 0xC0) | attenuation);
}

void run_command(uint16_t ch, uint16_t command, uint16_t parameter) {
    switch (command) {
    case 0:
        parameter = static_cast<uint16_t>(63 - (fm_block.carrier_regs[ch] & 0x3F));
        [[fallthrough]];
    case 1:
        fm_block.channel_levels[ch] = parameter;
        queue_level(ch, parameter);
        break;
    case 2:
        fm_block.speed = parameter;
        break;
    case 3:
        // The rest of this row is still read from the old pattern.
        fm_block.order_position = parameter;
        fm_block.pattern_offset =
            song_word(static_cast<uint16_t>(ORDER_LIST_OFFSET + parameter * 2));
        fm_block.rows_done = 0;
        fm_block.row_offset = 0;
        fm_block.jump_pending = 1;
        break;
    default:
        break;
    }
}

// Reads the next row and queues its chip writes for the next row tick.
void read_row(void) {
    if (fm_block.rows_done == PATTERN_ROWS) {
        fm_block.order_position =
            static_cast<uint16_t>((fm_block.order_position + 1) & (ORDER_LENGTH - 1));
        fm_block.pattern_offset =
            song_word(static_cast<uint16_t>(ORDER_LIST_OFFSET + fm_block.order_position * 2));
        fm_block.row_offset = 0;
        fm_block.rows_done = 0;
    }
    ++fm_block.rows_done;
    fm_block.queue_count = 0;
    uint16_t pattern = fm_block.pattern_offset;
    uint16_t at = fm_block.row_offset;
    uint16_t mask = song_word(static_cast<uint16_t>(pattern + at));
    at = static_cast<uint16_t>(at + 2);

    for (uint16_t ch = 0; ch < FM_CHANNELS; ++ch) {
        if (mask & song_words::key_off_bit(ch)) {
            queue(REG_KEY_ON + ch, 0x00);
        }
    }
    if (fm_block.master_volume < 0) {
        fm_block.master_volume = static_cast<int16_t>(-fm_block.master_volume);
        for (uint16_t ch = FM_CHANNELS; ch-- > 0;) {
            queue_level(ch, fm_block.channel_levels[ch]);
        }
    }
    for (uint16_t ch = 0; ch < FM_CHANNELS; ++ch) {
        if (!(mask & song_words::event_bit(ch))) {
            continue;
        }
        uint16_t event = song_word(static_cast<uint16_t>(pattern + at));
        at = static_cast<uint16_t>(at + 2);
        run_command(ch, song_words::event_command(event), song_words::event_parameter(event));
        uint16_t note = song_words::event_note(event);
        if (note != 0) {
            uint16_t word = fm_block.note_table[note];
            queue(REG_FREQUENCY_LOW + ch, word);
            queue(REG_KEY_ON + ch, (word >> 8) | KEY_ON_BIT);
        }
    }

    fm_block.row_offset = at;
    if (fm_block.jump_pending) {
        fm_block.jump_pending = 0;
        fm_block.row_offset = 0;
    }
}

void row_tick(void) {
    // The reload comes before the row is read: a speed the row sets
    // governs the interval after the next row.
    fm_block.countdown = static_cast<uint16_t>(fm_block.speed * 4);
    if (!fm_block.started) {
        return;
    }
    // All of a row's writes go out in one burst at the start of a row tick.
    for (uint16_t i = 0; i < fm_block.queue_count; ++i) {
        fm_write(fm_block.write_queue[i]);
    }
    read_row();
}

} // namespace

// The reads are the waits the chip needs after an index and a data write.
void fm_write(uint16_t register_word) {
    port_out8(FM_INDEX_PORT, static_cast<uint8_t>(register_word >> 8));
    for (uint16_t i = 0; i < INDEX_WAITS; ++i) {
        port_in8(FM_INDEX_PORT);
    }
    port_out8(FM_DATA_PORT, static_cast<uint8_t>(register_word));
    for (uint16_t i = 0; i < DATA_WAITS; ++i) {
        port_in8(FM_DATA_PORT);
    }
}

extern "C" uint32_t fm_tick(void) {
    if (!fm_block.paused && --fm_block.countdown == 0) {
        row_tick();
    }
    uint16_t before = fm_block.tick_accumulator;
    fm_block.tick_accumulator = static_cast<uint16_t>(before + TIMER_STEP);
    if (fm_block.tick_accumulator < before) {
        // The old handler acknowledges the interrupt controller itself.
        return static_cast<uint32_t>(fm_block.old_timer_handler[1]) << 16 |
               fm_block.old_timer_handler[0];
    }
    port_out8(PIC_COMMAND_PORT, END_OF_INTERRUPT);
    return 0;
}
