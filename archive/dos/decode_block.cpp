// The decoder's symbol loop in real mode: the loop in assembly
// (archive/dos/decode_run.S), on the decoder's state record. It takes packed
// bytes straight from the read-ahead block while the run below has plenty of
// them, and calls back for a new block header and, near the run's end, for
// each symbol (decode_symbol_exact), so that every byte is fetched at the
// same point of the stream as in the C++ loop, and the read-ahead block is
// refilled at the same moment.
#include "archive/decoder.h"
#include "archive/decoder_internal.h"
#include "symbol_table_entry.h"

extern "C" uint8_t* decode_run(uint8_t* out);
extern "C" void decode_run_prepare(void);
static uint16_t fetch_start;
static uint8_t* request_buffer;
static uint8_t* request_end;

static uint16_t near_offset(const uint8_t* at) {
    return static_cast<uint16_t>(reinterpret_cast<uint32_t>(at));
}

void decode_loop_start(void) {
    decode_run_prepare();
}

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

// A packed byte for the block header's reader (header_read.h) when the run
// is used up: the byte source's next, and a new run behind it.
extern "C" uint8_t decode_fetch_slow(void) {
    end_fetch_run();
    uint8_t byte = next_packed_byte();
    begin_fetch_run();
    return byte;
}

// False for a broken code table: the loop then ends the request, which
// decode_block reports. The header's bytes come from the loop's run
// (header_read.h).
extern "C" bool decode_header_slow(void) {
    bool read = read_block_header();
    for (uint16_t p = 0; p < DECODER_POSITION_SLOTS; ++p) {
        uint8_t bits = POSITION_BITS_TREE;
        if (p < LH5_POSITIONS) {
            bits = static_cast<uint8_t>(decoder.aux_lengths[p] + (p > 1 ? p - 1 : 0));
            if (p <= 2 && bits <= 16) {
                bits = static_cast<uint8_t>(bits | POSITION_BITS_SHORT);
            }
        }
        decoder.position_bits[p] = bits;
    }
    if (!read) {
        decoder.copy_left = 0;
    }
    return read;
}

// One symbol as the C++ loop of the host takes it, its packed bytes fetched
// one at a time exactly when the 16-bit buffer runs short: the assembly
// loop's way near the end of the run of packed bytes it may take without
// asking. A match that does not fit is left in copy_left and copy_from.
extern "C" uint8_t* decode_symbol_exact(uint8_t* out) {
    end_fetch_run();
    uint32_t window = decoder.bit_window;
    uint16_t bits = decoder.bit_count;
    --decoder.block_symbols_left; // 0 read as the count gives 65536 symbols
    uint16_t entry = decoder.symbol_lookup[window >> (32 - SYMBOL_LOOKUP_BITS)];
    uint16_t symbol = entry_is_tree(entry) ? walk_tree(tree_of_table_entry(entry), LH5_SYMBOLS,
                                                       static_cast<uint16_t>(window >> 16),
                                                       1U << (15 - SYMBOL_LOOKUP_BITS))
                                           : entry_symbol(entry);
    consume(window, bits, decoder.symbol_lengths[symbol]);
    if (symbol < LH5_LITERALS) {
        *out++ = static_cast<uint8_t>(symbol);
    } else {
        uint16_t position = decoder.aux_lookup[window >> (32 - AUX_TABLE_BITS)];
        if (position >= LH5_POSITIONS) {
            position =
                walk_tree(position, LH5_POSITIONS, static_cast<uint16_t>(window >> 16), 0x80);
        }
        consume(window, bits, decoder.aux_lengths[position]);
        if (position > 1) {
            uint16_t extra = static_cast<uint16_t>(position - 1);
            position = static_cast<uint16_t>((1U << extra) + (window >> (32 - extra)));
            consume(window, bits, extra);
        }
        uint16_t length = static_cast<uint16_t>(symbol - LH5_MATCH_BIAS);
        uint16_t to = static_cast<uint16_t>(out - request_buffer);
        uint16_t from = static_cast<uint16_t>((to - position - 1) & WINDOW_MASK);
        if (length <= request_end - out && from + length <= LH5_WINDOW) {
            copy_match(request_buffer, to, from, length);
            out += length;
        } else {
            decoder.copy_left = static_cast<int16_t>(length);
            decoder.copy_from = from;
        }
    }
    decoder.bit_window = window;
    decoder.bit_count = bits;
    begin_fetch_run();
    return out;
}

DecodeStatus decode_block(uint16_t count, uint8_t* buffer) {
    uint8_t* out = buffer;
    uint8_t* const end = buffer + count;
    request_buffer = buffer;
    request_end = end;
    decoder.run_buffer = near_offset(buffer);
    decoder.run_end = near_offset(end);
    decoder.match_limit = near_offset(count > LH5_MAX_MATCH ? end - LH5_MAX_MATCH : buffer);
    decoder.window_end = near_offset(buffer + LH5_WINDOW);
    // The loop finds a match's source below the buffer by one comparison,
    // which needs the buffer at least a window above the segment's start.
    decoder.exact_only = near_offset(buffer) < LH5_WINDOW;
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
