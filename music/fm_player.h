// The FM (OPL2) background-music player, driven from the system timer.
#pragma once

#include <stdint.h>

enum : uint16_t { FM_INDEX_PORT = 0x388, FM_DATA_PORT = 0x389 };

uint16_t fm_detect(void);
void fm_timer_hook(uint16_t mode);
void fm_pause(void);
void fm_resume(void);
void fm_set_volume(uint16_t volume);
void fm_start(void);
void fm_stop(void);
void fm_write(uint16_t register_word);
// fm_tick (the interrupt-8 body) is declared in platform.h.

// ---------------------------------------------------------------- the player block
// The song: offsets into it are byte offsets from its first byte. It is
// all words, so the player reads it as words[offset / 2].
enum : uint16_t {
    SONG_BYTES = 1022,
    SONG_WORDS = SONG_BYTES / 2,
    INSTRUMENT_WORDS = 88, // 11 register words per channel 0..7
    INSTRUMENT_BLOCK_WORDS = 11,
    ORDER_LENGTH = 64,
    ORDER_LIST_OFFSET = 176,
    PATTERNS_OFFSET = 304,
    PATTERN_ROWS = 64,
    FM_CHANNELS = 8,   // the player drives channels 0..7 of the chip's nine
    LEVEL_WORD = 6,    // word of an instrument block naming the carrier level
    TIMER_STEP = 5966, // PIT divisor while hooked, added to the accumulator per tick
    NOTE_TABLE_LENGTH = 50,
    WRITE_QUEUE_LENGTH = 64,
};

struct SongImage {
    uint16_t words[SONG_WORDS];
};

// One block of 16-bit words, in this order; the timer handler touches
// nothing else. The main thread writes paused, started, the song position,
// speed, countdown and master_volume only by single word stores.
struct FmBlock {
    uint16_t tick_accumulator; // + TIMER_STEP per tick; its carry chains the old handler
    uint16_t paused;
    uint16_t started; // fm_tick owns the chip ports exactly while this is set
    uint16_t pattern_offset;
    uint16_t order_position;
    uint16_t rows_done;
    uint16_t row_offset;
    uint16_t speed; // timer ticks per row / 4
    uint16_t countdown;
    int16_t master_volume; // -(v + 1): waiting to be applied; 1..64: in effect
    SongImage song;
    uint16_t write_queue[WRITE_QUEUE_LENGTH];
    uint16_t note_table[NOTE_TABLE_LENGTH];
    uint16_t queue_count;
    uint16_t jump_pending;
    uint16_t carrier_regs[FM_CHANNELS];
    uint16_t channel_levels[FM_CHANNELS];
    uint16_t old_timer_handler[2]; // offset, segment
};

// Defined with the built-in song (music/song.cpp).
extern FmBlock fm_block;
// The block as the program file holds it, for a process that runs the
// installer more than once (reset_installer); DOS loads it afresh.
void fm_reset(void);
