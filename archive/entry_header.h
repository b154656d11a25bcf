// Entry headers of the archive behind the load image.
#pragma once

#include <stdint.h>

#include "archive/archive_io.h"
#include "archive/entry_status.h"

enum { HEADER_BUFFER_BYTES = 256 };

struct EntryHeader {
    uint8_t header_size;                 // bytes after the checksum byte; 0 ends the archive
    uint8_t header_sum;                  // those bytes added modulo 256
    uint8_t buffer[HEADER_BUFFER_BYTES]; // the header from its method tag on, as stored
    uint32_t packed_size;                // counted down while the entry is read
    uint32_t unpacked_size;              // counted down while the entry is written
    uint16_t file_crc;                   // CRC-16/ARC of the unpacked file
    const char* name;                    // inside buffer, zero-terminated
};

extern EntryHeader entry_header;

// Reads and checks the next header from the archive: HEADER_READ with
// entry_header filled, HEADER_END at the end marker, HEADER_CORRUPTED for a
// damaged or truncated header.
HeaderStatus next_entry_header(const ArchiveInput& archive);
// Fills entry_header from the size bytes of a header already in its buffer
// (header_fields.cpp); false when they do not add up to sum.
bool entry_header_parse(uint8_t size, uint8_t sum);
