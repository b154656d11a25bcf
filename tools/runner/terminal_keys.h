// The terminal's keys as BIOS key codes (scan code << 8 | character), for
// the interactive view: what curses reports, either a function key (KEY_LEFT,
// KEY_F(1), ...) or a typed character (a Unicode code point).
//
// Enter 0x1C0D, Esc 0x011B, Backspace (^H or DEL) 0x0E08, Tab 0x0F09; Ctrl
// and a letter give the letter's scan code with the control character
// (Ctrl-Y 0x1519); printable ASCII comes with its US-layout scan code; any
// other character of code page 437 arrives as DOS gets it from Alt and the
// numeric pad: the code page byte with scan code 0.
#pragma once

#include <cstdint>

// False for a key the installer's keyboard has no code for.
bool bios_key_of_terminal_key(bool function_key, uint32_t code, uint16_t& key);
