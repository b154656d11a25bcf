// The lh5 decoder: blocks of canonical Huffman codes over an LZ77 stream
// with an 8 KB window. The window is the caller's 8192-byte buffer itself.
//
// Needs nothing of the installer but read_packed_byte, entry_header's
// packed_size and archive_failed, so the host tools run it with their own
// byte source and way out.
//
// The bit reader keeps the next 16 bits of the stream (the classic 16-bit
// bit buffer) in the top half of a 32-bit window and the unread bits of the
// last fetched byte right below them. A byte is fetched exactly when the
// 16-bit buffer would run short, so the bytes taken from the archive are the
// same as with a separate held byte, never more than packed_size.
#include "archive/decoder.h"

#include "archive/entry_header.h"
#include "archive/failure.h"
#include "archive/lh5_format.h"
#include "catalogue/messages.h"
#include "contract.h"
#include "platform.h"

#define ALWAYS_INLINE inline __attribute__((always_inline))
#if defined(__GNUC__) && !defined(__clang__)
#define LOOP_REGISTERS __attribute__((optimize("omit-frame-pointer")))
#else
#define LOOP_REGISTERS
#endif

enum : uint16_t {
    SYMBOL_COUNT = LH5_SYMBOLS,
    POSITION_COUNT = LH5_POSITIONS,
    PRETREE_COUNT = LH5_PRETREE,
    PRETREE_COUNT_BITS = LH5_PRETREE_COUNT_BITS,
    SYMBOL_COUNT_BITS = LH5_SYMBOL_COUNT_BITS,
    POSITION_COUNT_BITS = LH5_POSITION_COUNT_BITS,
    PRETREE_SKIP_INDEX = LH5_PRETREE_SKIP_INDEX,
    NO_SKIP_INDEX = 0xFFFF,
    SYMBOL_TABLE_BITS = LH5_SYMBOL_TABLE_BITS,
    AUX_TABLE_BITS = LH5_AUX_TABLE_BITS,
    MAX_CODE_BITS = LH5_MAX_CODE_BITS,
    MATCH_BIAS = LH5_MATCH_BIAS,
    MAX_MATCH = LH5_MAX_MATCH,
    WINDOW_MASK = LH5_WINDOW_MASK,
    NODE_COUNT = 2 * SYMBOL_COUNT - 1,
};

// The decoder's state, by these names also in the real-mode symbol loop
// (archive/decode_run.S).
extern "C" {
uint32_t bit_window; // top 16 bits: the next bits of the stream
uint16_t bit_count;  // valid bits at the top of bit_window, 16-23

uint8_t aux_lengths[PRETREE_COUNT]; // pre-tree, later position code
uint8_t symbol_lengths[SYMBOL_COUNT];
uint16_t aux_lookup[1 << AUX_TABLE_BITS];
uint16_t symbol_lookup[1 << SYMBOL_TABLE_BITS];
// The trees of the codes longer than their lookup table, shared by the three
// codes: a code of n symbols numbers its nodes n, n + 1, ... and a complete
// code has fewer than n of them, so the pre-tree's (19..36), the position
// code's (14..26) and the symbol code's (510..1018) never overlap: the
// symbol code's tree survives while the position code is read. Checked in
// the host build.
uint16_t branch0[NODE_COUNT];
uint16_t branch1[NODE_COUNT];

uint16_t block_symbols_left;
int16_t copy_left;
uint16_t copy_from;
}

// Fills count table slots with value: one string instruction per run in
// real mode, where a slot a step of a loop would cost four instructions and
// a block header fills 4,096 of them.
static inline void fill_slots(uint16_t* slot, uint16_t value, uint16_t count) {
#if __STDC_HOSTED__
    while (count-- != 0) {
        *slot++ = value;
    }
#else
    uint32_t to = reinterpret_cast<uint32_t>(slot), n = count;
    asm volatile("rep stosw" : "+D"(to), "+c"(n) : "a"(value) : "memory");
#endif
}

// Past its declared end a stream reads as zeros, and the bytes the bit
// reader fetches there are counted (up to a cap that the bound below never
// reaches). What counts is the bits decoding consumes past the end: the
// fetched bits less the look-ahead still unconsumed. A stream whose last
// few bits come from the zeros decodes right; a stream that goes on
// decoding past its end (an empty entry of 4 GB makes 65,536 bytes from 52
// bits of zeros, again and again) is stopped once it has consumed more than
// the bound.
enum : uint8_t {
    PAST_END_BITS_ALLOWED = 16,
    PAST_END_FETCH_CAP = (PAST_END_BITS_ALLOWED + 24) / 8 + 1,
};
static uint8_t fetches_past_end;

[[noreturn]] static void table_corrupted(void) {
    archive_failed(MSG_TABLE_CORRUPTED);
}

// ---------------------------------------------------------------- bit reader

// Past the entry's packed data the stream reads as zeros, and the fetches
// are counted for decode_overran.
static ALWAYS_INLINE uint8_t next_packed_byte(void) {
    if (entry_header.packed_size == 0) {
        if (fetches_past_end != PAST_END_FETCH_CAP) {
            ++fetches_past_end;
        }
        return 0;
    }
    --entry_header.packed_size; // packed_bytes_owed (decoder.h) adds it back
    return read_packed_byte();
}

// Drops n (0-16) bits and tops the 16-bit buffer up again.
static ALWAYS_INLINE void consume(uint32_t& window, uint16_t& count, uint16_t n) {
    window <<= n;
    count = static_cast<uint16_t>(count - n);
    while (count < 16) {
        window |= static_cast<uint32_t>(next_packed_byte()) << (24 - count);
        count = static_cast<uint16_t>(count + 8);
    }
}

static void fill_bits(uint16_t n) {
    consume(bit_window, bit_count, n);
}

static uint16_t get_bits(uint16_t n) {
    uint16_t value = static_cast<uint16_t>((bit_window >> 16) >> (16 - n));
    fill_bits(n);
    return value;
}

static void init_bits(void) {
    bit_window = 0;
    bit_count = 16;
    fill_bits(16);
}

// ---------------------------------------------------------------- code tables

// The lookup table for the top table_bits bits and, for longer codes, trees
// in branch0/branch1 whose nodes are numbered upward from the alphabet size.
static void build_lookup(uint16_t symbols, const uint8_t* lengths, uint16_t table_bits,
                         uint16_t* table) {
    uint16_t count[MAX_CODE_BITS + 1];
    uint16_t start[MAX_CODE_BITS + 2];
    uint16_t weight[MAX_CODE_BITS + 1];
    memset(count, 0, sizeof count);
    for (uint16_t ch = 0; ch < symbols; ++ch) {
        ++count[lengths[ch]];
    }
    // The weights must fill the 16-bit code space exactly (or not at all).
    // Summed in 32 bits: an over-full set that wraps to 0 in 16 bits would
    // run its codes past the end of the table.
    uint32_t total = 0;
    start[1] = 0;
    for (uint16_t length = 1; length <= MAX_CODE_BITS; ++length) {
        uint32_t space = static_cast<uint32_t>(count[length]) << (MAX_CODE_BITS - length);
        total += space;
        start[length + 1] = static_cast<uint16_t>(start[length] + space);
    }
    if (total != 0 && total != 0x10000UL) {
        table_corrupted();
    }
    uint16_t shift = static_cast<uint16_t>(MAX_CODE_BITS - table_bits);
    for (uint16_t length = 1; length <= table_bits; ++length) {
        start[length] = static_cast<uint16_t>(start[length] >> shift);
        weight[length] = static_cast<uint16_t>(1U << (table_bits - length));
    }
    for (uint16_t length = static_cast<uint16_t>(table_bits + 1); length <= MAX_CODE_BITS;
         ++length) {
        weight[length] = static_cast<uint16_t>(1U << (MAX_CODE_BITS - length));
    }
    uint16_t table_size = static_cast<uint16_t>(1U << table_bits);
    uint16_t long_codes = static_cast<uint16_t>(start[table_bits + 1] >> shift);
    if (long_codes != 0) { // where the longer codes' trees hang
        fill_slots(table + long_codes, 0, static_cast<uint16_t>(table_size - long_codes));
    }
    uint16_t next_node = symbols;
    uint16_t mask = static_cast<uint16_t>(1U << (15 - table_bits));
    for (uint16_t ch = 0; ch < symbols; ++ch) {
        uint16_t length = lengths[ch];
        if (length == 0) {
            continue;
        }
        uint16_t end = static_cast<uint16_t>(start[length] + weight[length]);
        if (length <= table_bits) {
            fill_slots(table + start[length], ch, weight[length]);
        } else {
            uint16_t code = start[length];
            uint16_t* slot = &table[code >> shift];
            for (uint16_t step = static_cast<uint16_t>(length - table_bits); step > 0; --step) {
                if (*slot == 0) { // node numbers start at the alphabet size: 0 is free
                    CONTRACT(next_node < 2 * symbols - 1);
                    branch0[next_node] = 0;
                    branch1[next_node] = 0;
                    *slot = next_node++;
                }
                slot = (code & mask) != 0 ? &branch1[*slot] : &branch0[*slot];
                code = static_cast<uint16_t>(code << 1);
            }
            *slot = ch;
        }
        start[length] = end;
    }
}

// Follows the tree below a lookup entry; bit_mask marks the first bit of
// bits16 past the table's bits.
static ALWAYS_INLINE uint16_t walk_tree(uint16_t node, uint16_t symbols, uint16_t bits16,
                                        uint16_t bit_mask) {
    do {
        node = (bits16 & bit_mask) != 0 ? branch1[node] : branch0[node];
        bit_mask = static_cast<uint16_t>(bit_mask >> 1);
    } while (node >= symbols);
    return node;
}

// The pre-tree (19, 5, 3) or the position code (14, 4, none).
static void read_aux_lengths(uint16_t symbols, uint16_t count_bits, uint16_t skip_index) {
    uint16_t n = get_bits(count_bits);
    if (n == 0) {
        // One symbol only: every decode yields it without consuming a bit.
        uint16_t only = get_bits(count_bits);
        if (only >= symbols) {
            table_corrupted();
        }
        memset(aux_lengths, 0, symbols);
        fill_slots(aux_lookup, only, 1U << AUX_TABLE_BITS);
        return;
    }
    if (n > symbols) {
        table_corrupted();
    }
    uint16_t i = 0;
    while (i < n) {
        uint16_t bits16 = static_cast<uint16_t>(bit_window >> 16);
        uint16_t length = static_cast<uint16_t>(bits16 >> 13);
        if (length == 7) {
            for (uint16_t mask = 0x1000; (bits16 & mask) != 0;
                 mask = static_cast<uint16_t>(mask >> 1)) {
                ++length;
            }
        }
        if (length > MAX_CODE_BITS) {
            table_corrupted();
        }
        fill_bits(length < 7 ? 3 : static_cast<uint16_t>(length - 3));
        aux_lengths[i++] = static_cast<uint8_t>(length);
        if (i == skip_index) {
            uint16_t zeros = get_bits(2);
            if (i + zeros > n) {
                table_corrupted();
            }
            while (zeros-- > 0) {
                aux_lengths[i++] = 0;
            }
        }
    }
    memset(aux_lengths + i, 0, symbols - i);
    build_lookup(symbols, aux_lengths, AUX_TABLE_BITS, aux_lookup);
}

static void read_symbol_lengths(void) {
    uint16_t n = get_bits(SYMBOL_COUNT_BITS);
    if (n == 0) {
        uint16_t only = get_bits(SYMBOL_COUNT_BITS);
        if (only >= SYMBOL_COUNT) {
            table_corrupted();
        }
        memset(symbol_lengths, 0, SYMBOL_COUNT);
        fill_slots(symbol_lookup, only, 1U << SYMBOL_TABLE_BITS);
        return;
    }
    if (n > SYMBOL_COUNT) {
        table_corrupted();
    }
    uint16_t i = 0;
    while (i < n) {
        uint16_t bits16 = static_cast<uint16_t>(bit_window >> 16);
        uint16_t c = aux_lookup[bits16 >> 8];
        if (c >= PRETREE_COUNT) {
            c = walk_tree(c, PRETREE_COUNT, bits16, 0x80);
        }
        fill_bits(aux_lengths[c]);
        if (c > 2) {
            symbol_lengths[i++] = static_cast<uint8_t>(c - 2);
            continue;
        }
        uint16_t zeros = 1;
        if (c == 1) {
            zeros = static_cast<uint16_t>(get_bits(4) + 3);
        } else if (c == 2) {
            zeros = static_cast<uint16_t>(get_bits(9) + 20);
        }
        if (i + zeros > n) {
            table_corrupted();
        }
        memset(symbol_lengths + i, 0, zeros);
        i = static_cast<uint16_t>(i + zeros);
    }
    memset(symbol_lengths + i, 0, SYMBOL_COUNT - i);
    build_lookup(SYMBOL_COUNT, symbol_lengths, SYMBOL_TABLE_BITS, symbol_lookup);
}

static __attribute__((noinline)) void read_block_header(void) {
    block_symbols_left = get_bits(16);
    read_aux_lengths(PRETREE_COUNT, PRETREE_COUNT_BITS, PRETREE_SKIP_INDEX);
    read_symbol_lengths();
    read_aux_lengths(POSITION_COUNT, POSITION_COUNT_BITS, NO_SKIP_INDEX);
}

// ---------------------------------------------------------------- decoding

// The block contract of decode_block (decoder.h), followed in the host build:
// a request of fewer than 8192 bytes ends the entry.
static bool short_block_asked;
static const uint8_t* window_buffer;

void decode_start(void) {
    if (CONTRACTS_CHECKED) {
        short_block_asked = false;
        window_buffer = nullptr;
    }
    fetches_past_end = 0;
    init_bits();
    block_symbols_left = 0;
    copy_left = 0;
}

// Copies run bytes from window position from to index to, with the effect
// of one byte after the other as the format defines it: a distance shorter
// than the run repeats what the run has just written. Neither range wraps.
// Done as block moves, which the compiler turns into single string
// instructions in 16-bit code (the builtins: the freestanding build would
// otherwise call the library's).
static ALWAYS_INLINE void copy_match(uint8_t* buffer, uint16_t to, uint16_t from, uint16_t run) {
    uint8_t* out = buffer + to;
    const uint8_t* in = buffer + from;
    if (from < to) {
        uint16_t distance = static_cast<uint16_t>(to - from);
        if (distance >= run) {
            __builtin_memcpy(out, in, run);
        } else if (distance == 1) {
            __builtin_memset(out, *in, run);
        } else {
            // Whole pieces of one distance each do not overlap.
            while (run > distance) {
                __builtin_memcpy(out, in, distance);
                out += distance;
                in += distance;
                run = static_cast<uint16_t>(run - distance);
            }
            __builtin_memcpy(out, in, run);
        }
    } else if (from >= to + run) {
        __builtin_memcpy(out, in, run);
    } else if (from != to) {   // from == to: distance 8192, the bytes stay as they are
        memmove(out, in, run); // reads ahead of what it writes
    }
}

// Goes on with the current match (copy_left bytes from copy_from) until it
// ends or the request is full, across the end of the window if need be;
// returns the new end of the output.
static uint8_t* copy_pending(uint8_t* buffer, uint8_t* out, uint8_t* end) {
    uint16_t n = static_cast<uint16_t>(end - out);
    if (static_cast<uint16_t>(copy_left) < n) {
        n = static_cast<uint16_t>(copy_left);
    }
    copy_left = static_cast<int16_t>(copy_left - n);
    uint16_t from = copy_from;
    while (n != 0) {
        uint16_t run = static_cast<uint16_t>(WINDOW_BYTES - from);
        if (n < run) {
            run = n;
        }
        copy_match(buffer, static_cast<uint16_t>(out - buffer), from, run);
        out += run;
        from = static_cast<uint16_t>((from + run) & WINDOW_MASK);
        n = static_cast<uint16_t>(n - run);
    }
    copy_from = from;
    return out;
}

bool decode_overran(void) {
    // The valid bits of the window are the fetched bits not consumed yet.
    return static_cast<uint16_t>(fetches_past_end * 8) > bit_count + PAST_END_BITS_ALLOWED;
}

#if !__STDC_HOSTED__
// ---------------------------------------------------------------- real mode

// The symbol loop in assembly (archive/decode_run.S). It takes packed bytes
// straight from the read-ahead block while the run below lasts, and calls
// back for a new block header and for every other byte, so that every byte
// is fetched at the same point of the stream as in the C++ loop, and the
// read-ahead block is refilled at the same moment.
extern "C" {
uint8_t* decode_run(uint8_t* out);
uint8_t* run_buffer;
uint8_t* run_end;
uint8_t* match_limit; // below it any match fits in the request
uint8_t* window_end;
// Per position class of the block: the code's length and the extra bits
// together, which the loop takes in one go when they are 16 or fewer.
uint8_t position_bits[POSITION_COUNT];
uint16_t fetch_segment; // the run of packed bytes in the read-ahead block
uint16_t fetch_offset;
uint16_t fetch_avail;
}
static uint16_t fetch_start;

static void begin_fetch_run(void) {
    uint16_t waiting = read_ahead_waiting(&fetch_segment, &fetch_offset);
    fetch_avail = waiting < entry_header.packed_size
                      ? waiting
                      : static_cast<uint16_t>(entry_header.packed_size);
    fetch_start = fetch_offset;
}

static void end_fetch_run(void) {
    uint16_t taken = static_cast<uint16_t>(fetch_offset - fetch_start);
    read_ahead_taken(taken);
    entry_header.packed_size -= taken;
}

extern "C" uint8_t decode_fetch_slow(void) {
    end_fetch_run();
    uint8_t byte = next_packed_byte();
    begin_fetch_run();
    return byte;
}

extern "C" void decode_header_slow(void) {
    end_fetch_run();
    read_block_header();
    for (uint16_t p = 0; p < POSITION_COUNT; ++p) {
        position_bits[p] = static_cast<uint8_t>(aux_lengths[p] + (p > 1 ? p - 1 : 0));
    }
    begin_fetch_run();
}

void decode_block(uint16_t count, uint8_t* buffer) {
    uint8_t* out = buffer;
    uint8_t* const end = buffer + count;
    run_buffer = buffer;
    run_end = end;
    match_limit = count > MAX_MATCH ? end - MAX_MATCH : buffer;
    window_end = buffer + WINDOW_BYTES;
    begin_fetch_run();
    for (;;) {
        if (copy_left > 0) {
            out = copy_pending(buffer, out, end);
            if (out == end) {
                break;
            }
        }
        out = decode_run(out);
        if (copy_left == 0) {
            break; // the request is full
        }
    }
    end_fetch_run();
}

#else

LOOP_REGISTERS void decode_block(uint16_t count, uint8_t* buffer) {
    CONTRACT(count >= 1 && count <= WINDOW_BYTES && !short_block_asked);
    CONTRACT(window_buffer == nullptr || window_buffer == buffer);
    if (CONTRACTS_CHECKED) {
        short_block_asked = count < WINDOW_BYTES;
        window_buffer = buffer;
    }
    uint8_t* out = buffer;
    uint8_t* const end = buffer + count;
    if (copy_left > 0) {
        out = copy_pending(buffer, out, end);
        if (out == end) {
            return;
        }
    }
    uint32_t window = bit_window;
    uint16_t bits = bit_count;
    for (;;) {
        if (block_symbols_left == 0) {
            bit_window = window;
            bit_count = bits;
            read_block_header();
            window = bit_window;
            bits = bit_count;
        }
        --block_symbols_left; // 0 read as the count gives 65536 symbols

        uint16_t symbol = symbol_lookup[window >> (32 - SYMBOL_TABLE_BITS)];
        if (symbol >= SYMBOL_COUNT) {
            symbol = walk_tree(symbol, SYMBOL_COUNT, static_cast<uint16_t>(window >> 16), 0x0008);
        }
        consume(window, bits, symbol_lengths[symbol]);
        if (symbol < 256) {
            *out++ = static_cast<uint8_t>(symbol);
            if (out == end) {
                break;
            }
            continue;
        }

        uint16_t position = aux_lookup[window >> (32 - AUX_TABLE_BITS)];
        if (position >= POSITION_COUNT) {
            position =
                walk_tree(position, POSITION_COUNT, static_cast<uint16_t>(window >> 16), 0x80);
        }
        consume(window, bits, aux_lengths[position]);
        if (position > 1) {
            uint16_t extra = static_cast<uint16_t>(position - 1);
            position = static_cast<uint16_t>((1U << extra) + (window >> (32 - extra)));
            consume(window, bits, extra);
        }
        uint16_t length = static_cast<uint16_t>(symbol - MATCH_BIAS);
        uint16_t to = static_cast<uint16_t>(out - buffer);
        uint16_t from = static_cast<uint16_t>((to - position - 1) & WINDOW_MASK);
        if (length < end - out && from + length <= WINDOW_BYTES) {
            copy_match(buffer, to, from, length); // the whole match, with room after it
            out += length;
            continue;
        }
        copy_left = static_cast<int16_t>(length);
        copy_from = from;
        out = copy_pending(buffer, out, end);
        if (out == end) {
            break;
        }
    }
    bit_window = window;
    bit_count = bits;
}

#endif
