// The unpack screen's file box: the rows of the entries and the status word
// on its bottom edge.
#pragma once

#include <stdint.h>

// Repaints the file box's bottom edge and centres word on it (nullptr: none).
void show_status(const char* word, uint8_t attribute);

// part * 100 / whole, truncated, exact for any 32-bit figures (0 when whole
// is 0): a game of any size ends at 100%, where part * 100 itself would wrap
// past 42,949,672.
uint32_t percent_of(uint32_t part, uint32_t whole);
