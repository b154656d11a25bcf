// libFuzzer target: the installer's header walk and decoder over an
// arbitrary archive. Every entry is decoded (up to a cap) as the installer
// would, then passed over by its packed size; a status that would be the
// installer's fatal box ends the input.
// Nothing may read or write outside its buffers, loop without end, or take
// more packed bytes than an entry has.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archive/crc16.h"
#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/extract.h"
#include "archive/method_tag.h"
#include "archive/volume.h"
#include "platform.h"

static const uint8_t* archive;
static size_t archive_size;
static size_t archive_at;

// The archive: plain reads from the input, short at its end.
uint16_t archive_read(uint8_t* buffer, uint16_t count) {
    size_t left = archive_size - archive_at;
    uint16_t got = left < count ? static_cast<uint16_t>(left) : count;
    memcpy(buffer, archive + archive_at, got);
    archive_at += got;
    return got;
}

static uint32_t owed; // packed bytes the current entry may still hand out

uint8_t read_packed_byte(void) {
    if (owed == 0) {
        abort(); // the decoder took more than the entry's packed size
    }
    --owed;
    uint8_t byte = 0;
    archive_read(&byte, 1);
    return byte;
}

static uint8_t window[WINDOW_BYTES];

enum : uint32_t { ENTRY_CAP = 1u << 20, INPUT_CAP = 4u << 20 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    archive = data;
    archive_size = size;
    archive_at = 0;
    uint32_t produced = 0;
    crc16_build_table();
    while (next_entry_header() == HEADER_READ) {
        size_t data_at = archive_at;
        uint32_t packed = entry_header.packed_size;
        entry_name_is_safe(entry_header.name);
        if (entry_method_of(entry_header.buffer) == ENTRY_METHOD_LH5) {
            owed = packed;
            uint16_t crc = 0;
            decode_start();
            uint32_t left = entry_header.unpacked_size;
            while (left != 0 && produced < INPUT_CAP &&
                   entry_header.unpacked_size - left < ENTRY_CAP) {
                uint16_t count = left < WINDOW_BYTES ? static_cast<uint16_t>(left) : WINDOW_BYTES;
                DecodeStatus status = decode_block(count, window);
                if (status == DECODE_BROKEN_TABLE) {
                    return 0; // the installer's fatal box
                }
                crc = crc16_update(crc, window, count);
                left -= count;
                produced += count;
            }
            if (entry_header.packed_size != owed) {
                abort(); // the counter and the bytes fetched disagree
            }
            (void)crc;
        }
        if (produced >= INPUT_CAP) {
            break;
        }
        size_t next = data_at + packed;
        archive_at = next < data_at || next > size ? size : next;
    }
    return 0;
}
