// The host loop's match copy. The loop decodes into a window of its own
// (archive/host/decode_block.cpp): the last request's 8192 bytes right
// before the current request's and room after it, so that every match
// copies from straight behind its output, without wrapping, and may write
// whole words past its end: what it writes there the following output
// overwrites before anything reads it.
#pragma once

#include <stdint.h>
#include <string.h>

#define ALWAYS_INLINE inline __attribute__((always_inline))

// Bytes a copy may write past its end.
enum : uint32_t { COPY_SLACK = 16 };

static ALWAYS_INLINE void copy_word8(uint8_t* out, const uint8_t* in) {
    uint64_t word;
    memcpy(&word, in, 8);
    memcpy(out, &word, 8);
}

static ALWAYS_INLINE void copy_word16(uint8_t* out, const uint8_t* in) {
    uint8_t words[16];
    memcpy(words, in, 16);
    memcpy(out, words, 16);
}

// length bytes (1-256) to out from distance bytes (1-8192) behind it, with
// the effect of one byte after the other as the format defines it: a
// distance shorter than the length repeats what the match has just
// written. A word never reads a byte the copy has still to write: words of
// 16 bytes from distance 16 on, of 8 from 8 on; a single repeated byte
// fills whole words, the other distances below 8 go byte by byte.
static ALWAYS_INLINE void copy_match_words(uint8_t* out, uint32_t distance, uint32_t length) {
    const uint8_t* in = out - distance;
    uint32_t at = 0;
    if (distance >= 16) {
        do {
            copy_word16(out + at, in + at);
            at += 16;
        } while (at < length);
    } else if (distance >= 8) {
        do {
            copy_word8(out + at, in + at);
            at += 8;
        } while (at < length);
    } else if (distance == 1) {
        uint64_t word = in[0] * 0x0101010101010101ULL;
        do {
            memcpy(out + at, &word, 8);
            at += 8;
        } while (at < length);
    } else {
        do {
            out[at] = in[at];
        } while (++at < length);
    }
}
