// How a block header is read in real mode. The header is read in the middle
// of the symbol loop (decode_run.S), so its bytes come from the run of the
// read-ahead block that the loop takes them from, and through
// decode_fetch_slow when that run is used up, exactly as the loop's own:
// every byte is fetched at the same point of the stream as in C++, for a
// third of the instructions of a call to read_packed_byte. The literal
// lengths' items, most of a header, are read in assembly
// (archive/dos/length_items.S).
#pragma once

#include <stdint.h>

#include "archive/decoder_state.h"
#include "far_access.h"

extern "C" uint8_t decode_fetch_slow(void);

static inline uint8_t header_byte(void) {
    if (decoder.fetch_avail != 0) {
        --decoder.fetch_avail;
        return far_peek8(decoder.fetch_segment, decoder.fetch_offset++);
    }
    return decode_fetch_slow();
}

#define TARGET_READS_LENGTH_ITEMS 1
extern "C" uint16_t read_length_items(uint16_t n);
