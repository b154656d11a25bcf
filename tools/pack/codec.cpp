// The installer's CRC-16 and decoder (archive/crc16.cpp, archive/decoder.cpp)
// fed from memory: this file defines the decoder's byte source and its way
// out (read_packed_byte, archive_failed).
#include "codec.h"

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/extract.h"
#include "archive/failure.h"
#include "catalogue/messages.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <thread>

namespace {

const uint8_t* packed_bytes;
size_t packed_left;
std::jmp_buf fatal_exit;
const char* fatal_text;
uint8_t window[WINDOW_BYTES];

} // namespace

uint8_t read_packed_byte(void) {
    // The decoder counts entry_header.packed_size down itself and never asks
    // past it; the check only keeps a faulty decoder inside the buffer.
    if (packed_left == 0)
        return 0;
    --packed_left;
    return *packed_bytes++;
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

// Adds bytes to entry_crc in runs the 16-bit count takes.
static void crc16_add(const uint8_t* bytes, size_t size) {
    while (size > 0) {
        uint16_t n = static_cast<uint16_t>(std::min<size_t>(size, 0x8000));
        crc16_update(bytes, n);
        bytes += n;
        size -= n;
    }
}

uint16_t crc16(const uint8_t* bytes, size_t size) {
    crc16_table();
    entry_crc = 0;
    crc16_add(bytes, size);
    return entry_crc;
}

// Runs the decoder over the entry and hands every block to sink. False with
// error after a fatal box.
template <typename Sink>
static bool decode_blocks(const uint8_t* packed, size_t packed_size, size_t unpacked_size,
                          Sink& sink, std::string& error) {
    packed_bytes = packed;
    packed_left = packed_size;
    entry_header.packed_size = static_cast<uint32_t>(packed_size);
    entry_header.unpacked_size = static_cast<uint32_t>(unpacked_size);
    // Nothing with a destructor lives between here and the decoder's
    // longjmp.
    if (setjmp(fatal_exit)) {
        error = std::string("the decoder stopped: ") + (fatal_text ? fatal_text : "fatal error");
        return false;
    }
    decode_start();
    for (size_t done = 0; done < unpacked_size; done += WINDOW_BYTES) {
        uint16_t n = static_cast<uint16_t>(std::min<size_t>(WINDOW_BYTES, unpacked_size - done));
        decode_block(n, window);
        sink(window, n);
    }
    return true;
}

bool lh5_decode(const uint8_t* packed, size_t packed_size, size_t unpacked_size, Bytes& out,
                std::string& error) {
    out.clear();
    out.reserve(unpacked_size);
    auto append = [&](const uint8_t* block, uint16_t n) {
        out.insert(out.end(), block, block + n);
    };
    return decode_blocks(packed, packed_size, unpacked_size, append, error);
}

bool lh5_check(const uint8_t* packed, size_t packed_size, size_t unpacked_size, uint16_t& crc,
               std::string& error) {
    enum { RING_BLOCKS = 128 };
    static uint8_t ring[RING_BLOCKS][WINDOW_BYTES];
    uint16_t sizes[RING_BLOCKS];
    std::atomic<size_t> produced{0}, consumed{0};
    std::atomic<bool> stopped{false};
    crc16_table();
    entry_crc = 0;
    std::thread follower([&] {
        for (;;) {
            size_t c = consumed.load(std::memory_order_relaxed);
            if (c == produced.load(std::memory_order_acquire)) {
                if (stopped.load(std::memory_order_acquire) &&
                    c == produced.load(std::memory_order_acquire))
                    return;
                std::this_thread::yield();
                continue;
            }
            crc16_add(ring[c % RING_BLOCKS], sizes[c % RING_BLOCKS]);
            consumed.store(c + 1, std::memory_order_release);
        }
    });
    auto hand_over = [&](const uint8_t* block, uint16_t n) {
        size_t p = produced.load(std::memory_order_relaxed);
        while (p - consumed.load(std::memory_order_acquire) >= RING_BLOCKS)
            std::this_thread::yield();
        std::copy(block, block + n, ring[p % RING_BLOCKS]);
        sizes[p % RING_BLOCKS] = n;
        produced.store(p + 1, std::memory_order_release);
    };
    bool ok = decode_blocks(packed, packed_size, unpacked_size, hand_over, error);
    stopped.store(true, std::memory_order_release);
    follower.join();
    crc = entry_crc;
    return ok;
}

} // namespace pack
