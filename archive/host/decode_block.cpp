// The decoder's symbol loop on the host, in C++ (the real-mode build has its
// own, archive/dos/): literals and matches until the request is full.
#include "archive/decoder.h"
#include "archive/decoder_internal.h"
#include "contract.h"

#if defined(__GNUC__) && !defined(__clang__)
#define LOOP_REGISTERS __attribute__((optimize("omit-frame-pointer")))
#else
#define LOOP_REGISTERS
#endif

// The block contract of decode_block (decoder.h), followed in the host build:
// a request of fewer than 8192 bytes ends the entry.
static bool short_block_asked;
static const uint8_t* window_buffer;

void decode_loop_start(void) {
    short_block_asked = false;
    window_buffer = nullptr;
}

LOOP_REGISTERS DecodeStatus decode_block(uint16_t count, uint8_t* buffer) {
    CONTRACT(count >= 1 && count <= WINDOW_BYTES && !short_block_asked);
    CONTRACT(window_buffer == nullptr || window_buffer == buffer);
    if (CONTRACTS_CHECKED) {
        short_block_asked = count < WINDOW_BYTES;
        window_buffer = buffer;
    }
    uint8_t* out = buffer;
    uint8_t* const end = buffer + count;
    if (decoder.copy_left > 0) {
        out = copy_pending(buffer, out, end);
        if (out == end) {
            return decode_status();
        }
    }
    uint32_t window = decoder.bit_window;
    uint16_t bits = decoder.bit_count;
    for (;;) {
        if (decoder.block_symbols_left == 0) {
            decoder.bit_window = window;
            decoder.bit_count = bits;
            if (!read_block_header()) {
                return DECODE_BROKEN_TABLE;
            }
            window = decoder.bit_window;
            bits = decoder.bit_count;
        }
        --decoder.block_symbols_left; // 0 read as the count gives 65536 symbols

        uint16_t symbol = decoder.symbol_lookup[window >> (32 - SYMBOL_TABLE_BITS)];
        if (symbol >= LH5_SYMBOLS) {
            symbol = walk_tree(symbol, LH5_SYMBOLS, static_cast<uint16_t>(window >> 16), 0x0008);
        }
        consume(window, bits, decoder.symbol_lengths[symbol]);
        if (symbol < LH5_LITERALS) {
            *out++ = static_cast<uint8_t>(symbol);
            if (out == end) {
                break;
            }
            continue;
        }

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
        uint16_t to = static_cast<uint16_t>(out - buffer);
        uint16_t from = static_cast<uint16_t>((to - position - 1) & WINDOW_MASK);
        if (length < end - out && from + length <= LH5_WINDOW) {
            copy_match(buffer, to, from, length); // the whole match, with room after it
            out += length;
            continue;
        }
        decoder.copy_left = static_cast<int16_t>(length);
        decoder.copy_from = from;
        out = copy_pending(buffer, out, end);
        if (out == end) {
            break;
        }
    }
    decoder.bit_window = window;
    decoder.bit_count = bits;
    return decode_status();
}
