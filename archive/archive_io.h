// The archive walk's two sides, handed in as small records of routines:
// where the archive's bytes come from (ArchiveInput) and where an entry's
// bytes go (EntryOutput). The installer reads its own executable and writes
// DOS files on the unpack screen (archive/install_io.cpp); the packer reads
// an installer on the host and writes host files or nothing; the fuzz target
// and the tests read bytes in memory. All of them run the one walk
// (archive/entry_walk.h).
#pragma once

#include <stdint.h>

#include "archive/entry_status.h"

struct ArchiveInput {
    void* context;
    // Up to count bytes into into: fewer only at the end of the archive or
    // when the read fails.
    uint16_t (*read)(void* context, uint8_t* into, uint16_t count);
    // The next count bytes of the current entry's packed data are not
    // needed (any 32-bit count, forward only): what the input still holds of
    // them in a read-ahead it drops, the rest it passes over. The walk asks
    // it once at the end of every entry that lets the walk go on.
    void (*skip)(void* context, uint32_t count);
};

struct EntryOutput {
    void* context;
    // Opens the file of the entry in entry_header (the installer: makes its
    // directories and shows its row first); refused says the walk will not
    // install the name (it could leave the install directory or DOS cannot
    // hold it). False when no file is open.
    bool (*open)(void* context, const char* name, bool refused);
    // The entry's unpacked size, before its first bytes.
    void (*begin)(void* context, uint32_t length);
    // The entry's next bytes, in order, at most 8192 at a time; false when
    // they could not be written (a full disk).
    bool (*write)(void* context, const uint8_t* bytes, uint16_t count);
    // The file is complete (complete) or abandoned: flushed and closed
    // either way; *crc the CRC-16 of every byte handed to write. False when
    // the flush failed.
    bool (*finish)(void* context, bool complete, uint16_t* crc);
    // The entry did not reach the disk intact, with a status that lets the
    // walk go on (the installer: its box and row); a damaged entry's file is
    // removed here, a file of an unknown method stays.
    void (*failed)(void* context, EntryStatus status);
};
