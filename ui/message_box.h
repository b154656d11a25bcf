// Message boxes and the exit screen, the installer's only way out.
#pragma once

#include <stdint.h>

enum : int16_t { BOX_RETRY = -1, BOX_ERROR = 0, BOX_FATAL = 1 };

// BOX_ERROR: returns the key's character; BOX_RETRY: 'R' or 'A';
// BOX_FATAL: closes the archive and ends through exit_screen, code 1.
uint8_t message_box(const char* text, int16_t kind);
[[noreturn]] void exit_screen(const char* text, uint8_t attribute, uint8_t exit_code);
