// What the archive walk shows and counts as it goes. The driver defines
// these (driver/file_list.cpp): it owns the unpack screen's layout and the
// installer's record, so the archive code draws nothing and keeps no
// installer-wide figures of its own.
#pragma once

#include <stdint.h>

#include "archive/entry_status.h"

// The current entry's row of the file list: its name as shown, its size,
// and after every block the bytes written so far with the percentages (the
// block's bytes are added to the overall figure first).
void show_entry_name(const char* shown, uint16_t length);
void show_entry_size(uint32_t length);
void show_entry_progress(uint32_t done, uint32_t length, uint16_t block);
// The entry did not reach the disk intact (a status that lets the walk go
// on): its error box, its row's text, the count of missing entries. Shown
// where the walk meets it, before the file is removed.
void show_entry_failure(EntryStatus status);
// A directory of the entry's path could not be made: its error box; the
// walk goes on.
void show_directory_failure(void);
// The file box's status word while a transfer is under way:
// MSG_STATUS_READING or MSG_STATUS_WRITING while DOS works (blinking),
// MSG_STATUS_UNPACKING in between.
void show_busy(uint16_t word);
