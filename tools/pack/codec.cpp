// The installer's CRC-16 and decoder (archive/crc16.cpp, archive/decoder.cpp)
// fed from memory. They read a few of the installer's globals and call back
// for their packed bytes and their fatal box; this file provides those.
#include "codec.h"

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/extract.h"
#include "driver/install_state.h"
#include "ui/message_box.h"

#include <algorithm>
#include <csetjmp>

EntryHeader entry_header;
InstallState install_state;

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

// The decoder's only box is the fatal "Archive is corrupted." of a broken
// code table: it leaves the decode.
uint8_t message_box(const char* text, int16_t kind) {
    fatal_text = text;
    if (kind > 0)
        std::longjmp(fatal_exit, 1);
    return 0;
}

namespace pack {

uint16_t crc16(const uint8_t* bytes, size_t size) {
    static const bool table_built = (crc16_build_table(), true);
    (void)table_built;
    entry_crc = 0;
    while (size > 0) {
        uint16_t n = static_cast<uint16_t>(std::min<size_t>(size, 0x8000));
        crc16_update(bytes, n);
        bytes += n;
        size -= n;
    }
    return entry_crc;
}

bool lh5_decode(const uint8_t* packed, size_t packed_size, size_t unpacked_size, Bytes& out,
                std::string& error) {
    out.resize(unpacked_size);
    packed_bytes = packed;
    packed_left = packed_size;
    entry_header.packed_size = static_cast<uint32_t>(packed_size);
    entry_header.unpacked_size = static_cast<uint32_t>(unpacked_size);
    if (setjmp(fatal_exit)) {
        error = std::string("the decoder stopped: ") + (fatal_text ? fatal_text : "fatal error");
        return false;
    }
    decode_start();
    for (size_t done = 0; done < unpacked_size; done += WINDOW_BYTES) {
        uint16_t n = static_cast<uint16_t>(std::min<size_t>(WINDOW_BYTES, unpacked_size - done));
        decode_block(n, window);
        std::copy(window, window + n, out.begin() + static_cast<std::ptrdiff_t>(done));
    }
    return true;
}

} // namespace pack
