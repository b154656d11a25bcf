// The decoder's symbol loop on the host, in C++ (the real-mode build has its
// own, archive/dos/): literals and matches until the request is full.
//
// The bits come through a 64-bit buffer that takes eight packed bytes at a
// time from the byte source's memory (packed_run.h), so that a whole
// literal or match decodes without a refill; the loop keeps the common
// 32-bit window of decoder_internal.h between the requests and for the
// block headers. Within the last eight bytes of a run it tops the buffer up
// a byte at a time, as the common bit reader does.
//
// The window is the loop's own (match_copy.h): each request decodes right
// after a copy of the request before it, and the caller's buffer receives
// the request's bytes at the end. The caller's buffer is still the window
// that an entry starts from: its first request copies it in.
#include "archive/decoder.h"
#include "archive/decoder_internal.h"
#include "contract.h"
#include "lookup_entries.h"
#include "match_copy.h"
#include "packed_run.h"

#if defined(__GNUC__) && !defined(__clang__)
#define LOOP_REGISTERS __attribute__((optimize("omit-frame-pointer")))
#else
#define LOOP_REGISTERS
#endif

// The block contract of decode_block (decoder.h), followed in the host build:
// a request of fewer than 8192 bytes ends the entry.
static bool short_block_asked;
static const uint8_t* window_buffer;

static uint8_t window[2 * WINDOW_BYTES + COPY_SLACK];
static uint8_t* const current = window + WINDOW_BYTES;
static bool entry_started;

void decode_loop_start(void) {
    short_block_asked = false;
    window_buffer = nullptr;
    entry_started = false;
}

namespace {

// The bit reader of a request. buffer holds the stream's next count bits
// from bit 63 down; below them it may hold the first bits of the byte at
// in, read ahead. Bytes from run_start to in are the source's, read but
// not yet marked taken.
struct Bits {
    uint64_t buffer;
    uint32_t count;
    const uint8_t* in;
    const uint8_t* run_start;
    const uint8_t* run_end;
};

enum : uint32_t {
    CLASSIC_BITS = 16,  // what the common reader keeps at least
    WORST_SYMBOL = 44,  // a match: 16 bits of symbol code, 16 of position code, 12 extra
    WORD_REFILLED = 56, // at least, after a word
};
static_assert(WORD_REFILLED >= WORST_SYMBOL);

ALWAYS_INLINE void open_run(Bits& bits) {
    uint32_t count = 0;
    const uint8_t* run = packed_run(&count);
    if (count > entry_header.packed_size) {
        count = entry_header.packed_size;
    }
    bits.in = run;
    bits.run_start = run;
    bits.run_end = run + count;
}

ALWAYS_INLINE void mark_taken(Bits& bits) {
    uint32_t taken = static_cast<uint32_t>(bits.in - bits.run_start);
    if (taken != 0) {
        packed_run_taken(taken);
        entry_header.packed_size -= taken;
        bits.run_start = bits.in;
    }
}

ALWAYS_INLINE void put_byte(Bits& bits, uint8_t byte) {
    bits.buffer |= static_cast<uint64_t>(byte) << (56 - bits.count);
    bits.count += 8;
}

// The byte after the run, at the point where the common reader takes it:
// through read_packed_byte (next_packed_byte counts it off, and reads zeros
// past the entry's end), then the source's next run. By value, so that the
// loop's reader stays in registers.
__attribute__((noinline)) Bits fetch_past_run(Bits bits) {
    mark_taken(bits);
    uint8_t byte = next_packed_byte();
    open_run(bits);
    put_byte(bits, byte);
    return bits;
}

ALWAYS_INLINE void top_up(Bits& bits) {
    while (bits.count < CLASSIC_BITS) {
        if (bits.in != bits.run_end) {
            put_byte(bits, *bits.in++);
        } else {
            bits = fetch_past_run(bits);
        }
    }
}

// Eight bytes from the run (at least eight are left): the whole bytes that
// fit are taken into the count, the first bits of the next one read ahead.
ALWAYS_INLINE void refill_word(Bits& bits) {
    uint64_t word;
    __builtin_memcpy(&word, bits.in, 8);
    bits.buffer |= __builtin_bswap64(word) >> bits.count;
    bits.in += (63 - bits.count) >> 3;
    bits.count |= WORD_REFILLED;
}

ALWAYS_INLINE void consume(Bits& bits, uint32_t n) {
    bits.buffer <<= n;
    bits.count -= n;
}

ALWAYS_INLINE void load_bits(Bits& bits) {
    bits.buffer = static_cast<uint64_t>(decoder.bit_window) << 32;
    bits.count = decoder.bit_count;
    open_run(bits);
}

// Back to the common reader's state: the bytes read ahead beyond its 16-23
// bits are handed back, the rest marked taken.
ALWAYS_INLINE void store_bits(Bits& bits) {
    top_up(bits);
    uint32_t ahead = (bits.count - CLASSIC_BITS) >> 3;
    bits.in -= ahead;
    bits.count -= ahead * 8;
    mark_taken(bits);
    decoder.bit_window =
        static_cast<uint32_t>(bits.buffer >> 32) & (0xFFFFFFFFU << (32 - bits.count));
    decoder.bit_count = static_cast<uint16_t>(bits.count);
}

ALWAYS_INLINE uint16_t top16(const Bits& bits) {
    return static_cast<uint16_t>(bits.buffer >> 48);
}

// Copies what fits of a match that reaches past the request and keeps the
// rest in copy_left, copy_from for the next request.
ALWAYS_INLINE uint8_t* copy_to_end(uint8_t* out, uint8_t* end, uint32_t distance, uint32_t length) {
    uint32_t room = static_cast<uint32_t>(end - out);
    uint32_t part = length < room ? length : room;
    copy_match_words(out, distance, part);
    uint32_t to = static_cast<uint32_t>(out - current);
    decoder.copy_left = static_cast<int16_t>(length - part);
    decoder.copy_from = static_cast<uint16_t>((to - distance + part) & WINDOW_MASK);
    return out + part;
}

// The request's symbols into current, from out up to end.
LOOP_REGISTERS DecodeStatus decode_symbols(uint8_t* out, uint8_t* const end) {
    if (decoder.copy_left > 0) {
        uint32_t to = static_cast<uint32_t>(out - current);
        uint32_t distance = ((to - decoder.copy_from - 1) & WINDOW_MASK) + 1;
        out = copy_to_end(out, end, distance, static_cast<uint32_t>(decoder.copy_left));
        if (out == end) {
            return decode_status();
        }
    }
    Bits bits;
    load_bits(bits);
    uint16_t symbols_left = decoder.block_symbols_left;
    for (;;) {
        if (symbols_left == 0) {
            store_bits(bits);
            if (!read_block_header()) {
                return DECODE_BROKEN_TABLE;
            }
            build_lookup_entries();
            load_bits(bits);
            symbols_left = decoder.block_symbols_left;
        }
        --symbols_left; // 0 read as the count gives 65536 symbols

        // Near the end of the run the buffer is topped up before each code
        // as the common reader does; elsewhere one word holds the symbol.
        bool careful = bits.run_end - bits.in < 8;
        if (careful) {
            top_up(bits);
        } else {
            refill_word(bits);
        }
        uint32_t entry = symbol_entries[bits.buffer >> (64 - SYMBOL_TABLE_BITS)];
        if ((entry & ENTRY_TREE) != 0) {
            uint16_t symbol = walk_tree(static_cast<uint16_t>(entry >> ENTRY_VALUE_SHIFT),
                                        LH5_SYMBOLS, top16(bits), 0x0008);
            entry = symbol_entry(symbol, decoder.symbol_lengths[symbol]);
        }
        consume(bits, entry & ENTRY_CODE_BITS);
        if ((entry & ENTRY_LITERAL) != 0) {
            *out++ = static_cast<uint8_t>(entry >> ENTRY_VALUE_SHIFT);
            if (out == end) {
                break;
            }
            continue;
        }

        if (careful) {
            top_up(bits);
        }
        uint32_t position = position_entries[bits.buffer >> (64 - AUX_TABLE_BITS)];
        if ((position & ENTRY_TREE) != 0) {
            uint16_t cls = walk_tree(static_cast<uint16_t>(position >> ENTRY_VALUE_SHIFT),
                                     LH5_POSITIONS, top16(bits), 0x80);
            position = position_entry(cls, decoder.aux_lengths[cls]);
        }
        consume(bits, position & ENTRY_CODE_BITS);
        if (careful) {
            top_up(bits);
        }
        uint32_t extra = (position >> ENTRY_EXTRA_SHIFT) & ENTRY_EXTRA_MASK;
        // (buffer >> 1) >> (63 - extra): the top extra bits, none for 0.
        uint32_t distance = (position >> ENTRY_VALUE_SHIFT) +
                            static_cast<uint32_t>((bits.buffer >> 1) >> (63 - extra));
        consume(bits, extra);

        uint32_t length = entry >> ENTRY_VALUE_SHIFT;
        if (length < static_cast<uint32_t>(end - out)) {
            copy_match_words(out, distance, length);
            out += length;
            continue;
        }
        out = copy_to_end(out, end, distance, length);
        break;
    }
    decoder.block_symbols_left = symbols_left;
    store_bits(bits);
    return decode_status();
}

} // namespace

DecodeStatus decode_block(uint16_t count, uint8_t* buffer) {
    CONTRACT(count >= 1 && count <= WINDOW_BYTES && !short_block_asked);
    CONTRACT(window_buffer == nullptr || window_buffer == buffer);
    if (CONTRACTS_CHECKED) {
        short_block_asked = count < WINDOW_BYTES;
        window_buffer = buffer;
    }
    // Every request but the entry's last fills the whole window, so the
    // request before sits at the same window positions.
    memcpy(window, entry_started ? current : buffer, WINDOW_BYTES);
    entry_started = true;
    DecodeStatus status = decode_symbols(current, current + count);
    memcpy(buffer, current, count);
    return status;
}
