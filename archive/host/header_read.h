// How a block header is read on the host: its bytes from the decoder's byte
// source, and everything in archive/decoder.cpp's C++.
#pragma once

#include "archive/decoder_internal.h"

static inline uint8_t header_byte(void) {
    return next_packed_byte();
}

#define TARGET_READS_LENGTH_ITEMS 0
