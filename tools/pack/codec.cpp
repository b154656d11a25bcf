// The installer's CRC-16 and decoder (archive/crc16.cpp, archive/decoder.cpp)
// fed by the tool: this file defines the decoder's byte source
// (read_packed_byte, and packed_run for the host loop).
#include "codec.h"

#include "archive/crc16.h"
#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "catalogue/messages.h"
#include "packed_run.h"

#include <algorithm>

namespace {

enum { READ_AHEAD_BYTES = 64 * 1024 };

pack::PackedSource* packed_source;
uint8_t read_ahead[READ_AHEAD_BYTES];
size_t read_ahead_pos, read_ahead_filled;
uint8_t window[WINDOW_BYTES];

} // namespace

uint8_t read_packed_byte(void) {
    // The decoder counts entry_header.packed_size down itself and never asks
    // past it; a source that runs dry early reads as zeros.
    if (read_ahead_pos == read_ahead_filled) {
        read_ahead_pos = 0;
        read_ahead_filled = packed_source->read(read_ahead, sizeof read_ahead);
        if (read_ahead_filled == 0)
            return 0;
    }
    return read_ahead[read_ahead_pos++];
}

// The host loop reads ahead in what the buffer holds.
const uint8_t* packed_run(uint32_t* count) {
    *count = static_cast<uint32_t>(read_ahead_filled - read_ahead_pos);
    return read_ahead + read_ahead_pos;
}

void packed_run_taken(uint32_t count) {
    read_ahead_pos += count;
}

namespace pack {

static void crc16_table(void) {
    static const bool table_built = (crc16_build_table(), true);
    (void)table_built;
}

// The installer's CRC in runs its 16-bit count takes.
void Crc16::add(const uint8_t* bytes, size_t size) {
    crc16_table();
    while (size > 0) {
        uint16_t n = static_cast<uint16_t>(std::min<size_t>(size, 0x8000));
        crc_ = crc16_update(crc_, bytes, n);
        bytes += n;
        size -= n;
    }
}

uint16_t crc16(const uint8_t* bytes, size_t size) {
    Crc16 crc;
    crc.add(bytes, size);
    return crc.value();
}

void decode_from(PackedSource& source) {
    packed_source = &source;
    read_ahead_pos = read_ahead_filled = 0;
}

size_t decode_read_ahead_held() {
    return read_ahead_filled - read_ahead_pos;
}

DecodeResult lh5_decode(PackedSource& source, uint32_t packed_size, uint32_t unpacked_size,
                        const BlockSink& sink) {
    DecodeResult result;
    decode_from(source);
    entry_header.packed_size = packed_size;
    entry_header.unpacked_size = unpacked_size;
    decode_start();
    for (uint32_t done = 0; done < unpacked_size; done += WINDOW_BYTES) {
        uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(WINDOW_BYTES, unpacked_size - done));
        DecodeStatus status = decode_block(n, window);
        if (status == DECODE_BROKEN_TABLE) {
            result.ok = false;
            result.error = std::string("the decoder stopped: ") + msg(MSG_TABLE_CORRUPTED);
            return result;
        }
        // The installer stops writing such an entry at once.
        if (status == DECODE_RAN_OUT) {
            result.ok = false;
            result.overran = true;
            result.error = "the packed data runs out after " + std::to_string(done) + " of " +
                           std::to_string(unpacked_size) + " bytes";
            return result;
        }
        sink(window, n);
    }
    result.unread = entry_header.packed_size;
    return result;
}

namespace {
struct MemorySource : PackedSource {
    const uint8_t* at;
    size_t left;
    size_t read(uint8_t* into, size_t max) override {
        size_t n = std::min(max, left);
        std::copy(at, at + n, into);
        at += n;
        left -= n;
        return n;
    }
};
} // namespace

bool lh5_decode(const uint8_t* packed, size_t packed_size, size_t unpacked_size, Bytes& out,
                std::string& error) {
    out.clear();
    out.reserve(unpacked_size);
    MemorySource source;
    source.at = packed;
    source.left = packed_size;
    DecodeResult result = lh5_decode(
        source, static_cast<uint32_t>(packed_size), static_cast<uint32_t>(unpacked_size),
        [&](const uint8_t* block, size_t n) { out.insert(out.end(), block, block + n); });
    error = result.error;
    return result.ok;
}

} // namespace pack
