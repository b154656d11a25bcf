// The decoder's symbol loop in real mode: the loop in assembly
// (archive/dos/decode_run.S), on the decoder's state record. It takes packed bytes
// straight from the read-ahead block while the run below lasts, and calls
// back for a new block header and for every other byte, so that every byte
// is fetched at the same point of the stream as in the C++ loop, and the
// read-ahead block is refilled at the same moment.
#include "archive/decoder.h"
#include "archive/decoder_internal.h"

extern "C" uint8_t* decode_run(uint8_t* out);
static uint16_t fetch_start;

static uint16_t near_offset(const uint8_t* at) {
    return static_cast<uint16_t>(reinterpret_cast<uint32_t>(at));
}

void decode_loop_start(void) {}

static void begin_fetch_run(void) {
    uint16_t waiting = read_ahead_waiting(&decoder.fetch_segment, &decoder.fetch_offset);
    decoder.fetch_avail = waiting < entry_header.packed_size
                              ? waiting
                              : static_cast<uint16_t>(entry_header.packed_size);
    fetch_start = decoder.fetch_offset;
}

static void end_fetch_run(void) {
    uint16_t taken = static_cast<uint16_t>(decoder.fetch_offset - fetch_start);
    read_ahead_taken(taken);
    entry_header.packed_size -= taken;
}

extern "C" uint8_t decode_fetch_slow(void) {
    end_fetch_run();
    uint8_t byte = next_packed_byte();
    begin_fetch_run();
    return byte;
}

// False for a broken code table: the loop then ends the request, which
// decode_block reports. The header's bytes come from the loop's run
// (header_bytes.h).
extern "C" bool decode_header_slow(void) {
    bool read = read_block_header();
    for (uint16_t p = 0; p < LH5_POSITIONS; ++p) {
        decoder.position_bits[p] =
            static_cast<uint8_t>(decoder.aux_lengths[p] + (p > 1 ? p - 1 : 0));
    }
    if (!read) {
        decoder.copy_left = 0;
    }
    return read;
}

DecodeStatus decode_block(uint16_t count, uint8_t* buffer) {
    uint8_t* out = buffer;
    uint8_t* const end = buffer + count;
    decoder.run_buffer = near_offset(buffer);
    decoder.run_end = near_offset(end);
    decoder.match_limit = near_offset(count > LH5_MAX_MATCH ? end - LH5_MAX_MATCH : buffer);
    decoder.window_end = near_offset(buffer + LH5_WINDOW);
    begin_fetch_run();
    for (;;) {
        if (decoder.copy_left > 0) {
            out = copy_pending(buffer, out, end);
            if (out == end) {
                break;
            }
        }
        out = decode_run(out);
        if (decoder.copy_left == 0) {
            break; // the request is full, or a code table broke
        }
    }
    end_fetch_run();
    return decode_status();
}
