// Every way an entry of the archive can end, as the walk reports it: the
// installer draws its rows and boxes from these, the packer words its
// verdicts from them.
#pragma once

#include <stdint.h>

enum EntryStatus : uint8_t {
    ENTRY_INSTALLED = 0,
    // Not extracted: a name the installer refuses (it could leave the
    // install directory, or DOS could not hold it), or a file DOS cannot
    // create.
    ENTRY_REFUSED_NAME,
    ENTRY_CANT_CREATE,
    // Not unpacked: a method this installer does not know; the empty file
    // stays.
    ENTRY_UNKNOWN_METHOD,
    // Corrupted and deleted: the bytes do not match the header's CRC-16, a
    // stored entry's packed data is shorter than its size, or a stream ran
    // out before its size.
    ENTRY_CRC_MISMATCH,
    ENTRY_SHORT_STORED,
    ENTRY_RAN_OUT,
    // The walk cannot go on from these: a damaged code table, packed data
    // that cannot be read, a file that cannot be written (a full disk).
    ENTRY_BROKEN_TABLE,
    ENTRY_READ_FAILED,
    ENTRY_WRITE_FAILED,
};

// The entry ended the walk: what follows it cannot be trusted or reached.
inline bool entry_ends_walk(EntryStatus status) {
    return status >= ENTRY_BROKEN_TABLE;
}

// How reading the next entry header went.
enum HeaderStatus : uint8_t {
    HEADER_READ = 0,
    HEADER_END,       // the end marker
    HEADER_CORRUPTED, // a bad sum, or an archive that ends before its end marker
};
