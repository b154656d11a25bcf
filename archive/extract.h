// Turning an archive entry into a file, with the progress figures and the
// CRC-16 check.
#pragma once

#include <stdint.h>

struct Stream;

enum { UNPACK_BUFFER_BYTES = 8192, DISPLAY_NAME_BYTES = 18 };

extern uint8_t unpack_buffer[UNPACK_BUFFER_BYTES];
extern Stream* output_file;
extern uint16_t entry_crc;

void extract_entry(void);
void skip_entry(void);
bool make_entry_dirs(const char* name);
// "..." followed by the part after the last backslash, into out (18 bytes;
// a longer part than DOS allows is cut to fit).
void display_name(const char* name, char* out);
// True when every part of the name is a DOS 8.3 name, so that the file
// lands below the install directory (no drive, no leading backslash, no "."
// or ".." part).
bool entry_name_is_safe(const char* name);

// part * 100 / whole, truncated, for any 32-bit figures (0 when whole is 0).
uint32_t percent_of(uint32_t part, uint32_t whole);

void crc16_build_table(void);
void crc16_update(const uint8_t* bytes, uint16_t count);
