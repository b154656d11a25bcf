// Calls between the files of the DOS platform; the core never sees these.
#pragma once

#include <stdint.h>

// int 10h/02h for page 0: row << 8 | column, 0-based.
void bios_set_cursor_position(uint16_t position);
// Takes the console's colours from the screen as DOS left it.
