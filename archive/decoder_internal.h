// What the decoder's common part (archive/decoder.cpp) shares with the
// target's symbol loop (archive/host/decode_block.cpp, or the real-mode one
// in archive/dos/): the bit reader, the tree walk and the match copy, inline
// because the loop runs them for every symbol.
#pragma once

#include <stdint.h>

#include "archive/decoder.h"
#include "archive/decoder_state.h"
#include "archive/entry_header.h"
#include "mem.h"

#define ALWAYS_INLINE inline __attribute__((always_inline))

enum : uint16_t {
    SYMBOL_TABLE_BITS = LH5_SYMBOL_TABLE_BITS,
    AUX_TABLE_BITS = LH5_AUX_TABLE_BITS,
    WINDOW_MASK = LH5_WINDOW_MASK,
};

// Past its declared end a stream reads as zeros, and the bytes the bit
// reader fetches there are counted (up to a cap that the bound of
// decode_status never needs passed).
enum : uint8_t { PAST_END_FETCH_CAP = 6 };

static ALWAYS_INLINE uint8_t next_packed_byte(void) {
    if (entry_header.packed_size == 0) {
        if (decoder.fetches_past_end != PAST_END_FETCH_CAP) {
            ++decoder.fetches_past_end;
        }
        return 0;
    }
    --entry_header.packed_size; // packed_bytes_owed (decoder.h) adds it back
    return read_packed_byte();
}

// Drops n (0-16) bits and tops the 16-bit buffer up again.
static ALWAYS_INLINE void consume(uint32_t& window, uint16_t& count, uint16_t n) {
    window <<= n;
    count = static_cast<uint16_t>(count - n);
    while (count < 16) {
        window |= static_cast<uint32_t>(next_packed_byte()) << (24 - count);
        count = static_cast<uint16_t>(count + 8);
    }
}

// Follows the tree below a lookup entry; bit_mask marks the first bit of
// bits16 past the table's bits.
static ALWAYS_INLINE uint16_t walk_tree(uint16_t node, uint16_t symbols, uint16_t bits16,
                                        uint16_t bit_mask) {
    do {
        node = (bits16 & bit_mask) != 0 ? decoder.branch1[node] : decoder.branch0[node];
        bit_mask = static_cast<uint16_t>(bit_mask >> 1);
    } while (node >= symbols);
    return node;
}

// Copies run bytes from window position from to index to, with the effect
// of one byte after the other as the format defines it: a distance shorter
// than the run repeats what the run has just written. Neither range wraps.
// Done as block moves, which the compiler turns into single string
// instructions in 16-bit code (the builtins: the freestanding build would
// otherwise call the library's).
static ALWAYS_INLINE void copy_match(uint8_t* buffer, uint16_t to, uint16_t from, uint16_t run) {
    uint8_t* out = buffer + to;
    const uint8_t* in = buffer + from;
    if (from < to) {
        uint16_t distance = static_cast<uint16_t>(to - from);
        if (distance >= run) {
            __builtin_memcpy(out, in, run);
        } else if (distance == 1) {
            __builtin_memset(out, *in, run);
        } else {
            // Whole pieces of one distance each do not overlap.
            while (run > distance) {
                __builtin_memcpy(out, in, distance);
                out += distance;
                in += distance;
                run = static_cast<uint16_t>(run - distance);
            }
            __builtin_memcpy(out, in, run);
        }
    } else if (from >= to + run) {
        __builtin_memcpy(out, in, run);
    } else if (from != to) {   // from == to: distance 8192, the bytes stay as they are
        memmove(out, in, run); // reads ahead of what it writes
    }
}

// Goes on with the current match (copy_left bytes from copy_from) until it
// ends or the request is full, across the end of the window if need be;
// returns the new end of the output.
uint8_t* copy_pending(uint8_t* buffer, uint8_t* out, uint8_t* end);
// The next block's header: its symbol count and three codes. False, with
// decoder.status DECODE_BROKEN_TABLE, when they make no code.
bool read_block_header(void);
// How the request that has just ended went (decoder.h's decode_block).
DecodeStatus decode_status(void);
// The target loop's own state for a new entry.
void decode_loop_start(void);
