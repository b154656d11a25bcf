// The decoder of compressed entries: static-Huffman LZ77 with an 8 KB
// window (LHA's lh5 method).
#pragma once

#include <stdint.h>

#include "archive/decoder_state.h"
#include "archive/entry_header.h"
#include "archive/lh5_format.h"

enum { WINDOW_BYTES = LH5_WINDOW };

// Prepares for the entry in entry_header; the archive stands at its first
// packed byte.
void decode_start(void);
// The next count bytes of the entry into buffer. The buffer is the window:
// the same 8192-byte buffer, unchanged between the calls of an entry. Every
// call but the entry's last asks for exactly 8192 bytes, the last for the
// rest (1..8192): a match that runs past a shorter block would be copied
// from the wrong place. Checked in the host build (platform/contract.h).
// DECODE_OK, or why the entry ends here: a damaged code table (nothing of
// the request is good), or a stream that ran out under the decoder (the
// request holds bytes made up from past its end).
DecodeStatus decode_block(uint16_t count, uint8_t* buffer);

// The decoder's only source of packed bytes, defined by the program that
// runs the decoder: archive/transfer.cpp in the installer; the host tools
// and the decoder's tests, which link the decoder without the rest of the
// archive code (the ostrin_codec library), define their own. The decoder
// calls it only while entry_header.packed_size, which it counts down first,
// was above 0.
uint8_t read_packed_byte(void);
// In real mode the decoder also takes packed bytes in runs: the bytes of the
// entry waiting in the read-ahead block, their count (0 without one) and
// where they start; read_ahead_taken(n) moves past n of them. The decoder
// counts packed_size down for them itself and never takes more.
uint16_t read_ahead_waiting(uint16_t* segment, uint16_t* offset);
void read_ahead_taken(uint16_t count);
// Inside read_packed_byte: the entry's packed bytes not yet handed to the
// decoder, the one being fetched included (the decoder has already taken
// it off packed_size).
inline uint32_t packed_bytes_owed(void) {
    return entry_header.packed_size + 1;
}
