// The unpack screen's file box: the rows of the entries and the status word
// on its bottom edge.
#pragma once

#include <stdint.h>

// Repaints the file box's bottom edge and centres word on it (nullptr: none).
void show_status(const char* word, uint8_t attribute);
