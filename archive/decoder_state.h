// The lh5 decoder's state: one record, shared by the C++ decoder
// (archive/decoder.cpp and the target's symbol loop) and the real-mode
// assembly (archive/dos/decode_run.S), which takes the field offsets from
// the macros below; the C++ side checks them against the record. The
// layout is the same on both targets: the near pointers of the real-mode
// loop are kept as 16-bit offsets.
#pragma once

#include "archive/lh5_format.h"

#define DECODER_BIT_WINDOW 0         // uint32: the next bits of the stream from bit 31 down
#define DECODER_BIT_COUNT 4          // uint16: valid bits at the top of bit_window, 16-23
#define DECODER_BLOCK_SYMBOLS_LEFT 6 // uint16: symbols left in the block (0 read as 65536)
#define DECODER_COPY_LEFT 8          // int16: bytes of a match still to copy
#define DECODER_COPY_FROM 10         // uint16: its window position
#define DECODER_FETCH_SEGMENT 12     // uint16: the run of packed bytes in the read-ahead block
#define DECODER_FETCH_OFFSET 14      // uint16
#define DECODER_FETCH_AVAIL 16       // uint16: how many of them may be taken without asking
#define DECODER_RUN_BUFFER 18        // uint16: the request's buffer (real-mode offsets)
#define DECODER_RUN_END 20           // uint16: the end of the request
#define DECODER_MATCH_LIMIT 22       // uint16: below it any match fits in the request
#define DECODER_WINDOW_END 24        // uint16: the end of the window
#define DECODER_EXACT_ONLY 26        // uint8: every symbol through the C++ step (a low buffer)
#define DECODER_FETCHES_PAST_END 27  // uint8: bytes fetched past the declared end
#define DECODER_STATUS 28            // uint8: a DecodeStatus
#define DECODER_POSITION_BITS 29     // uint8[40]: per position class and node, see below
#define DECODER_AUX_LENGTHS 69       // uint8[19]: the pre-tree's, later the position code's
#define DECODER_SYMBOL_LENGTHS 88    // uint8[510]
#define DECODER_AUX_LOOKUP 598       // uint16[256]
#define DECODER_SYMBOL_LOOKUP 1110   // uint16[4096]
#define DECODER_BRANCH0 9302         // uint16[1019]: the trees of the long codes
#define DECODER_BRANCH1 11340        // uint16[1019]
#define DECODER_STATE_BYTES 13380

// position_bits, for the real-mode loop: per position class its code length
// plus its extra bits, with POSITION_BITS_SHORT set for the classes of
// distances 1-4 (0-2) when they take at most 16 bits, which take their own
// copies; POSITION_BITS_TREE for
// the nodes of a tree (14-26; up to 36 when a position code without symbols
// leaves the pre-tree's table in place), so that one test after the lookup
// sends every case but the common one aside.
#define DECODER_POSITION_SLOTS 40
#define POSITION_BITS_SHORT 0x80
#define POSITION_BITS_TREE 0xFF

#ifndef __ASSEMBLER__

#include <stddef.h>
#include <stdint.h>

// How a request of decode_block ended.
enum DecodeStatus : uint8_t {
    DECODE_OK = 0,
    // More than a few bits past the entry's declared packed bytes went into
    // the output: the entry is damaged.
    DECODE_RAN_OUT = 1,
    // A block's code lengths make no code: the archive is damaged and the
    // walk cannot go on.
    DECODE_BROKEN_TABLE = 2,
};

enum : uint16_t {
    DECODER_NODE_COUNT = 2 * LH5_SYMBOLS - 1,
    DECODER_SYMBOL_LOOKUP_SLOTS = 1 << LH5_SYMBOL_TABLE_BITS,
    DECODER_AUX_LOOKUP_SLOTS = 1 << LH5_AUX_TABLE_BITS,
};

struct DecoderState {
    uint32_t bit_window;
    uint16_t bit_count;
    uint16_t block_symbols_left;
    int16_t copy_left;
    uint16_t copy_from;
    uint16_t fetch_segment;
    uint16_t fetch_offset;
    uint16_t fetch_avail;
    uint16_t run_buffer;
    uint16_t run_end;
    uint16_t match_limit;
    uint16_t window_end;
    uint8_t exact_only;
    uint8_t fetches_past_end;
    uint8_t status;
    uint8_t position_bits[DECODER_POSITION_SLOTS];
    uint8_t aux_lengths[LH5_PRETREE];
    uint8_t symbol_lengths[LH5_SYMBOLS];
    uint16_t aux_lookup[DECODER_AUX_LOOKUP_SLOTS];
    uint16_t symbol_lookup[DECODER_SYMBOL_LOOKUP_SLOTS];
    // The trees of the codes longer than their lookup table, shared by the
    // three codes: a code of n symbols numbers its nodes n, n + 1, ... and a
    // complete code has fewer than n of them, so the pre-tree's (19..36),
    // the position code's (14..26) and the symbol code's (510..1018) never
    // overlap: the symbol code's tree survives while the position code is
    // read. Checked in the host build.
    uint16_t branch0[DECODER_NODE_COUNT];
    uint16_t branch1[DECODER_NODE_COUNT];
};

static_assert(offsetof(DecoderState, bit_window) == DECODER_BIT_WINDOW);
static_assert(offsetof(DecoderState, bit_count) == DECODER_BIT_COUNT);
static_assert(offsetof(DecoderState, block_symbols_left) == DECODER_BLOCK_SYMBOLS_LEFT);
static_assert(offsetof(DecoderState, copy_left) == DECODER_COPY_LEFT);
static_assert(offsetof(DecoderState, copy_from) == DECODER_COPY_FROM);
static_assert(offsetof(DecoderState, fetch_segment) == DECODER_FETCH_SEGMENT);
static_assert(offsetof(DecoderState, fetch_offset) == DECODER_FETCH_OFFSET);
static_assert(offsetof(DecoderState, fetch_avail) == DECODER_FETCH_AVAIL);
static_assert(offsetof(DecoderState, run_buffer) == DECODER_RUN_BUFFER);
static_assert(offsetof(DecoderState, run_end) == DECODER_RUN_END);
static_assert(offsetof(DecoderState, match_limit) == DECODER_MATCH_LIMIT);
static_assert(offsetof(DecoderState, window_end) == DECODER_WINDOW_END);
static_assert(offsetof(DecoderState, exact_only) == DECODER_EXACT_ONLY);
static_assert(offsetof(DecoderState, fetches_past_end) == DECODER_FETCHES_PAST_END);
static_assert(offsetof(DecoderState, status) == DECODER_STATUS);
static_assert(offsetof(DecoderState, position_bits) == DECODER_POSITION_BITS);
static_assert(offsetof(DecoderState, aux_lengths) == DECODER_AUX_LENGTHS);
static_assert(offsetof(DecoderState, symbol_lengths) == DECODER_SYMBOL_LENGTHS);
static_assert(offsetof(DecoderState, aux_lookup) == DECODER_AUX_LOOKUP);
static_assert(offsetof(DecoderState, symbol_lookup) == DECODER_SYMBOL_LOOKUP);
static_assert(offsetof(DecoderState, branch0) == DECODER_BRANCH0);
static_assert(offsetof(DecoderState, branch1) == DECODER_BRANCH1);
static_assert(sizeof(DecoderState) == DECODER_STATE_BYTES);

// The one decoder of the program, by this name also in the assembly.
extern "C" DecoderState decoder;

#endif
