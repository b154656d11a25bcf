// The read-ahead and write-behind blocks between the archive, the decoder
// and the output file; the status word says which one is busy.
#include "archive/transfer.h"

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/extract.h"
#include "archive/crc16.h"
#include "archive/progress.h"
#include "archive/volume.h"
#include "catalogue/messages.h"
#include "platform.h"

TransferBuffers transfer;

void transfer_reset(void) {
    memset(&transfer, 0, sizeof transfer);
}

void transfer_start_entry(void) {
    transfer.read_filled = 0;
    transfer.read_pos = 0;
    transfer.write_pos = 0;
}

// Never more than the entry still owes, so the archive ends up exactly at
// the next header, and never past the end of a disk's part: the refill
// after it reads from the next disk. Bytes that do not arrive (a cut-off
// archive) read as 0; the entry then fails its CRC.
static void refill_read_block(void) {
    transfer.read_pos = 0;
    show_busy(MSG_STATUS_READING);
    uint32_t owed = packed_bytes_owed();
    uint16_t count = owed < BLOCK_BYTES ? static_cast<uint16_t>(owed) : uint16_t{BLOCK_BYTES};
    uint16_t got = archive_read_far(transfer.read_block, count);
    if (got != 0 && archive_volume.part_left == 0) {
        count = got; // the rest of this disk's part
    }
    for (uint16_t at = got; at < count; ++at) {
        far_poke8(transfer.read_block, at, 0);
    }
    transfer.read_filled = count;
    show_busy(MSG_STATUS_UNPACKING);
}

// Everything but a byte waiting in the read-ahead block.
static __attribute__((noinline)) uint8_t read_packed_byte_slow(void) {
    if (transfer.read_block == 0) {
        uint8_t byte = 0;
        archive_read(&byte, 1);
        return byte;
    }
    if (transfer.read_pos == transfer.read_filled || transfer.read_pos == BLOCK_BYTES) {
        refill_read_block();
    }
    return far_peek8(transfer.read_block, transfer.read_pos++);
}

// Called once per packed byte: the common case, a byte waiting in the
// read-ahead block, is kept free of everything else.
uint8_t read_packed_byte(void) {
    uint16_t at = transfer.read_pos;
    if (at < transfer.read_filled) {
        transfer.read_pos = static_cast<uint16_t>(at + 1);
        return far_peek8(transfer.read_block, at);
    }
    return read_packed_byte_slow();
}

uint16_t read_ahead_waiting(uint16_t* segment, uint16_t* offset) {
    *segment = transfer.read_block;
    *offset = transfer.read_pos;
    return transfer.read_block != 0
               ? static_cast<uint16_t>(transfer.read_filled - transfer.read_pos)
               : 0;
}

void read_ahead_taken(uint16_t count) {
    transfer.read_pos = static_cast<uint16_t>(transfer.read_pos + count);
}

uint16_t packed_bytes_held(void) {
    return transfer.read_filled != 0
               ? static_cast<uint16_t>(transfer.read_filled - transfer.read_pos)
               : 0;
}

bool write_output(const uint8_t* bytes, uint16_t count, uint16_t* crc) {
    if (transfer.write_block == 0) {
        show_busy(MSG_STATUS_WRITING);
        if (stream_write(output_file, bytes, count) < count) {
            return false;
        }
        show_busy(MSG_STATUS_UNPACKING);
        *crc = crc16_update(*crc, bytes, count); // what was handed in, not what reached the disk
        return true;
    }
    // The CRC is taken on the way into the block, in the same pass.
    const uint8_t* at = bytes;
    uint16_t left = count;
    while (left != 0) {
        uint16_t room = static_cast<uint16_t>(BLOCK_BYTES - transfer.write_pos);
        uint16_t part = left < room ? left : room;
        *crc = crc16_copy_to(*crc, transfer.write_block, transfer.write_pos, at, part);
        transfer.write_pos = static_cast<uint16_t>(transfer.write_pos + part);
        at += part;
        left = static_cast<uint16_t>(left - part);
        if (transfer.write_pos == BLOCK_BYTES) {
            transfer.write_pos = 0;
            show_busy(MSG_STATUS_WRITING);
            if (stream_write_far(output_file, transfer.write_block, BLOCK_BYTES) < BLOCK_BYTES) {
                return false;
            }
            show_busy(MSG_STATUS_UNPACKING);
        }
    }
    return true;
}

bool flush_output(void) {
    if (transfer.write_block == 0 || transfer.write_pos == 0) {
        return true;
    }
    return stream_write_far(output_file, transfer.write_block, transfer.write_pos) >=
           transfer.write_pos;
}
