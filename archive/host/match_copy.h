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
enum : uint32_t { COPY_SLACK = 32 };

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
// fills whole words, the other distances below 8 go byte by byte. The
// first two words go whatever the length (most matches are shorter than
// 32 bytes): a test less that the processor could guess wrong.
static ALWAYS_INLINE void copy_match_words(uint8_t* out, uint32_t distance, uint32_t length) {
    const uint8_t* in = out - distance;
    uint32_t at;
    if (distance >= 16) {
        copy_word16(out, in);
        copy_word16(out + 16, in + 16);
        for (at = 32; at < length; at += 16) {
            copy_word16(out + at, in + at);
        }
    } else if (distance >= 8) {
        copy_word8(out, in);
        copy_word8(out + 8, in + 8);
        for (at = 16; at < length; at += 8) {
            copy_word8(out + at, in + at);
        }
    } else if (distance == 1) {
        uint64_t word = in[0] * 0x0101010101010101ULL;
        memcpy(out, &word, 8);
        memcpy(out + 8, &word, 8);
        for (at = 16; at < length; at += 8) {
            memcpy(out + at, &word, 8);
        }
    } else {
        at = 0;
        do {
            out[at] = in[at];
        } while (++at < length);
    }
}
