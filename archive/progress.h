// What the archive walk shows and counts as it goes. The driver defines
// these (driver/file_list.cpp): it owns the unpack screen's layout and the
// installer's record, so the archive code draws nothing and keeps no
// installer-wide figures of its own.
#pragma once

#include <stdint.h>

// The current entry's row of the file list: its name as shown, its size,
// and after every block the bytes written so far with the percentages (the
// block's bytes are added to the overall figure first).
void show_entry_name(const char* shown, uint16_t length);
void show_entry_size(uint32_t length);
void show_entry_progress(uint32_t done, uint32_t length, uint16_t block);
// A catalogue text at the end of the entry's row (MSG_NOT_EXTRACTED,
// MSG_UNKNOWN_METHOD, MSG_CORRUPTED_DELETED).
void show_row_text(uint16_t message);
// An error box with the catalogue message; returns after the key.
void show_error(uint16_t message);
// The entry did not reach the disk (missing_count).
void count_missing(void);
// The file box's status word while a transfer is under way:
// MSG_STATUS_READING or MSG_STATUS_WRITING while DOS works (blinking),
// MSG_STATUS_UNPACKING in between.
void show_busy(uint16_t word);
