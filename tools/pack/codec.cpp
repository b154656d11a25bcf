// The installer's CRC-16 and decoder (archive/crc16.cpp, archive/decoder.cpp)
// fed by the tool: this file defines the decoder's byte source and its way
// out (read_packed_byte, archive_failed).
#include "codec.h"

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/extract.h"
#include "archive/failure.h"
#include "catalogue/messages.h"

#include <algorithm>
#include <csetjmp>
#include <mutex>

namespace {

enum { READ_AHEAD_BYTES = 64 * 1024 };

pack::PackedSource* packed_source;
uint8_t read_ahead[READ_AHEAD_BYTES];
size_t read_ahead_pos, read_ahead_filled;
std::jmp_buf fatal_exit;
const char* fatal_text;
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

// The decoder's only failure is the "Archive is corrupted." of a broken
// code table: it leaves the decode.
void archive_failed(uint16_t message) {
    fatal_text = msg(message, 0);
    std::longjmp(fatal_exit, 1);
}

namespace pack {

static void crc16_table(void) {
    static const bool table_built = (crc16_build_table(), true);
    (void)table_built;
}

// The installer's CRC works on its global entry_crc in runs its 16-bit count
// takes. `test` runs it on a second thread (CrcFollower) while other CRCs may
// be taken on the first, so the global is held for the whole run.
void Crc16::add(const uint8_t* bytes, size_t size) {
    crc16_table();
    static std::mutex entry_crc_owner;
    std::lock_guard<std::mutex> hold(entry_crc_owner);
    entry_crc = crc_;
    while (size > 0) {
        uint16_t n = static_cast<uint16_t>(std::min<size_t>(size, 0x8000));
        crc16_update(bytes, n);
        bytes += n;
        size -= n;
    }
    crc_ = entry_crc;
}

uint16_t crc16(const uint8_t* bytes, size_t size) {
    Crc16 crc;
    crc.add(bytes, size);
    return crc.value();
}

DecodeResult lh5_decode(PackedSource& source, uint32_t packed_size, uint32_t unpacked_size,
                        const BlockSink& sink) {
    DecodeResult result;
    packed_source = &source;
    read_ahead_pos = read_ahead_filled = 0;
    entry_header.packed_size = packed_size;
    entry_header.unpacked_size = unpacked_size;
    fatal_text = nullptr;
    // Nothing with a destructor lives between here and the decoder's
    // longjmp.
    if (setjmp(fatal_exit)) {
        result.ok = false;
        result.error =
            std::string("the decoder stopped: ") + (fatal_text ? fatal_text : "fatal error");
        return result;
    }
    decode_start();
    for (uint32_t done = 0; done < unpacked_size; done += WINDOW_BYTES) {
        uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(WINDOW_BYTES, unpacked_size - done));
        decode_block(n, window);
        // The installer stops writing such an entry at once.
        if (decode_overran()) {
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
