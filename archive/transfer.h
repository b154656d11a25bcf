// The optional 64 KB read-ahead and write-behind blocks between the archive,
// the decoder and the output file.
#pragma once

#include <stdint.h>

enum : uint16_t { BLOCK_BYTES = 65520 };

struct TransferBuffers {
    uint16_t read_block;  // segment of the read-ahead block, 0 = none
    uint16_t read_filled; // bytes of the last refill, 0 = nothing of this entry
    uint16_t read_pos;
    uint16_t write_block; // segment of the write-behind block, 0 = none
    uint16_t write_pos;
};

extern TransferBuffers transfer;

// No blocks and nothing buffered, as the loaded program starts
// (reset_installer).
void transfer_reset(void);
// Before each entry: nothing of it read or buffered yet; the read-ahead
// block refills from the archive (archive/volume.h).
void transfer_start_entry(void);

// The current entry's packed bytes the read-ahead block holds undelivered:
// of what packed_size still counts, these are read from the archive already.
uint16_t packed_bytes_held(void);
// The entry's bytes to its file (output_file), through the write-behind
// block when there is one, added to *crc on the way; false when DOS wrote
// fewer (a full disk).
bool write_output(const uint8_t* bytes, uint16_t count, uint16_t* crc);
// The rest of the write-behind block to the file; false as above.
bool flush_output(void);
