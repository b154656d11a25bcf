// Turning an archive entry into a file, with the progress figures and the
// CRC-16 check.
#pragma once

#include <stdint.h>

#include "archive/archive_io.h"
#include "archive/entry_status.h"

struct Stream;

enum { UNPACK_BUFFER_BYTES = 8192, DISPLAY_NAME_BYTES = 18 };

extern uint8_t unpack_buffer[UNPACK_BUFFER_BYTES];
extern Stream* output_file;

// The entry in entry_header, read from installer_input (standing at its
// first packed byte), into the current directory, install_dir; the archive
// is left at the next header, unless the status ends the walk
// (entry_ends_walk).
EntryStatus extract_entry(const char* install_dir);
// The file extract_entry is writing, if any, closed and removed: an install
// abandoned in the middle of an entry leaves no file that looks whole.
void remove_unfinished_file(void);
// The installer's archive, from which the header walk and every entry read:
// its executable behind the load image and, on a disk set, the further
// disks' parts (archive/volume.h, started by volume_start).
extern const ArchiveInput installer_input;
// Before the first entry of a run: no directory of an entry is known to
// exist yet, and no file is being written.
void forget_entry_dirs(void);
// True when every part of the name is a DOS 8.3 name, so that the file
// lands below the install directory (no drive, no leading backslash, no "."
// or ".." part).
bool entry_name_is_safe(const char* name);
