// The CRC-16's wide tables in real mode: indexed by 16 bits, entry w the CRC
// of w's two bytes (low first), its low bytes in one 64 KB block and its high
// bytes in another, so that a lookup needs no scaling and each half a
// segment of its own.
#pragma once

#include <stdint.h>

// The blocks' segments; 0 while there are none (the byte tables serve).
extern "C" uint16_t crc16_wide_low, crc16_wide_high;
// Fills both from the byte tables (crc16_build_table first).
extern "C" void crc16_fill_wide(uint16_t low, uint16_t high);
