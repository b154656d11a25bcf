// Message boxes and the exit screen, the installer's only way out.
#pragma once

#include <stdint.h>

enum : int16_t { BOX_RETRY = -1, BOX_ERROR = 0, BOX_FATAL = 1 };

// BOX_ERROR: returns the key's character; BOX_RETRY: 'R' or 'A';
// BOX_FATAL: ends through exit_screen, code 1.
uint8_t message_box(const char* text, int16_t kind);
// A box like BOX_ERROR's with its own title and footer, for a request
// rather than an error; returns the key's character.
uint8_t request_box(const char* text, const char* title, const char* footer);
// Shows the closing text, gives back what the program took (release_at_exit),
// restores the cursor and the bottom row and ends the program with the code.
[[noreturn]] void exit_screen(const char* text, uint8_t attribute, uint8_t exit_code);

// Defined by the driver (driver/resources.cpp): closes the archive if it is
// open, frees the two memory blocks, stops the music and unhooks the timer.
// exit_screen calls it once the closing box is on the screen.
void release_at_exit(void);
