// The archive as one run of bytes over the disks of a set. SETUP.EXE on
// disk 1 holds the first part behind its load image; each further disk holds
// one file named like the program with the disk's number as its extension
// (SETUP.002), a header and the next part:
//
// Offset  Bytes  Field
//      0      7  signature "ZQDISK\x1A"
//      7      1  the disk's number, 2 to 255
//      8      4  the set's identity (the settings record's disk_set)
//     12      4  archive bytes behind the header
//
// Numbers are little-endian. Every read of the archive goes through here, so
// that where one part ends the next is asked for; for a one-file installer
// these are plain reads and seeks of the program file.
#pragma once

#include <stdint.h>

struct DiskSet;

enum : uint16_t {
    VOLUME_HEADER_BYTES = 16,
    VOLUME_SIGNATURE_BYTES = 7,
    VOLUME_DISK_AT = 7,
    VOLUME_IDENTITY_AT = 8,
    VOLUME_PART_BYTES_AT = 12,
    MAX_DISKS = 255,
};

extern const char VOLUME_SIGNATURE[VOLUME_SIGNATURE_BYTES + 1];

struct ArchiveVolume {
    int16_t handle;     // the file of the current part
    uint16_t disk;      // its number, 1 for SETUP.EXE
    uint32_t part_left; // its archive bytes not yet read or passed over
};

extern ArchiveVolume archive_volume;

// The archive starts at handle's position, on disk 1 of set (a one-file
// installer when it counts no disks).
void volume_start(int16_t handle, const DiskSet& set);

// Like dos_read, dos_read_far and a forward dos_seek of the archive, across
// the end of a part. A far read stops at the end of a part: it returns what
// the part still had, the next call goes on on the next disk.
uint16_t archive_read(uint8_t* bytes, uint16_t count);
uint16_t archive_read_far(uint16_t segment, uint16_t count);
void archive_skip(uint32_t count);

// True when header is disk's header of set; part_bytes then holds the
// archive bytes behind it (archive/volume_header.cpp, which the host tools
// share).
bool volume_header_matches(const uint8_t* header, uint16_t disk, const DiskSet& set,
                           uint32_t* part_bytes);

// Defined by the driver (driver/disk_change.cpp): has the user put disk in
// the drive and opens its part, at its first archive byte. Returns the
// file's handle with part_bytes set; the user's abort ends the program.
int16_t open_disk_part(uint16_t disk, uint32_t* part_bytes);
