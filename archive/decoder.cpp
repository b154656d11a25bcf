// The lh5 decoder: blocks of canonical Huffman codes over an LZ77 stream
// with an 8 KB window. The window is the caller's 8192-byte buffer itself.
// This part reads the block headers and builds the code tables, for both
// targets; the symbol loop is the target's own (archive/host/decode_block.cpp,
// or archive/dos/decode_block.cpp with the assembly of decode_run.S), which
// the build picks.
//
// Needs nothing of the installer but read_packed_byte and entry_header's
// packed_size, so the host tools run it with their own byte source. Every
// way a request ends is a DecodeStatus (archive/decoder_state.h).
//
// The bit reader keeps the next 16 bits of the stream (the classic 16-bit
// bit buffer) in the top half of a 32-bit window and the unread bits of the
// last fetched byte right below them. A byte is fetched exactly when the
// 16-bit buffer would run short, so the bytes taken from the archive are the
// same as with a separate held byte, never more than packed_size.
#include "archive/decoder.h"

#include "archive/codes_in_use.h"
#include "archive/decoder_internal.h"
#include "contract.h"
#include "header_read.h"
#include "slot_fill.h"
#include "symbol_table_entry.h"

DecoderState decoder;

enum : uint16_t {
    SYMBOL_COUNT = LH5_SYMBOLS,
    POSITION_COUNT = LH5_POSITIONS,
    PRETREE_COUNT = LH5_PRETREE,
    PRETREE_COUNT_BITS = LH5_PRETREE_COUNT_BITS,
    SYMBOL_COUNT_BITS = LH5_SYMBOL_COUNT_BITS,
    POSITION_COUNT_BITS = LH5_POSITION_COUNT_BITS,
    PRETREE_SKIP_INDEX = LH5_PRETREE_SKIP_INDEX,
    NO_SKIP_INDEX = 0xFFFF,
    MAX_CODE_BITS = LH5_MAX_CODE_BITS,
};

// A stream overruns once decoding has consumed more than this many bits
// past its declared end: the fetched bits less the look-ahead still
// unconsumed. A stream whose last few bits come from the zeros decodes
// right; a stream that goes on decoding past its end (an empty entry of
// 4 GB makes 65,536 bytes from 52 bits of zeros, again and again) is
// stopped. The fetch cap (decoder_internal.h) lies above the bound.
enum : uint8_t { PAST_END_BITS_ALLOWED = 16 };
static_assert(PAST_END_FETCH_CAP * 8 > PAST_END_BITS_ALLOWED + 23);

static bool table_broken(void) {
    decoder.status = DECODE_BROKEN_TABLE;
    return false;
}

// ---------------------------------------------------------------- bit reader

// Drops n bits of a block header and tops the 16-bit buffer up with the
// target's header bytes (header_read.h), as consume does.
static ALWAYS_INLINE void take_header_bits(uint32_t& window, uint16_t& count, uint16_t n) {
    window <<= n;
    count = static_cast<uint16_t>(count - n);
    while (count < 16) {
        window |= static_cast<uint32_t>(header_byte()) << (24 - count);
        count = static_cast<uint16_t>(count + 8);
    }
}

static void fill_bits(uint16_t n) {
    take_header_bits(decoder.bit_window, decoder.bit_count, n);
}

static uint16_t get_bits(uint16_t n) {
    uint16_t value = static_cast<uint16_t>((decoder.bit_window >> 16) >> (16 - n));
    fill_bits(n);
    return value;
}

// At an entry's start, before any request: straight from the byte source
// (in real mode the symbol loop's run of bytes exists only within one).
static void init_bits(void) {
    decoder.bit_window = 0;
    decoder.bit_count = 16;
    consume(decoder.bit_window, decoder.bit_count, 16);
}

// ---------------------------------------------------------------- code tables

CodesInUse codes_in_use;

static void start_in_use(void) {
    clear_bytes(reinterpret_cast<uint8_t*>(codes_in_use.count), sizeof codes_in_use.count);
    codes_in_use.symbols = 0;
}

static ALWAYS_INLINE void note_in_use(uint16_t symbol, uint16_t length) {
    ++codes_in_use.count[length];
    codes_in_use.symbol[codes_in_use.symbols++] = symbol;
}

// The lookup table for the top table_bits bits and, for longer codes, trees
// in branch0/branch1 whose nodes are numbered upward from the alphabet size,
// from the symbols in codes_in_use. A code without symbols leaves the table as
// it was. The literal/length table holds the target's entries
// (symbol_table_entry.h), the others plain symbols and nodes.
static bool build_lookup(uint16_t symbols, const uint8_t* lengths, uint16_t table_bits,
                         uint16_t* table) {
    const bool entries = symbols == SYMBOL_COUNT;
    uint16_t start[MAX_CODE_BITS + 2];
    // The weights must fill the 16-bit code space exactly (or not at all).
    // Summed in 32 bits: an over-full set that wraps to 0 in 16 bits would
    // run its codes past the end of the table.
    uint32_t total = 0;
    start[1] = 0;
    for (uint16_t length = 1; length <= MAX_CODE_BITS; ++length) {
        uint32_t space = static_cast<uint32_t>(codes_in_use.count[length])
                         << (MAX_CODE_BITS - length);
        total += space;
        start[length + 1] = static_cast<uint16_t>(start[length] + space);
    }
    if (total != 0x10000UL) {
        if (total == 0 && entries) {
            entries_take_no_bits(table, static_cast<uint16_t>(1U << table_bits));
        }
        return total == 0 || table_broken();
    }
    uint16_t shift = static_cast<uint16_t>(MAX_CODE_BITS - table_bits);
    for (uint16_t length = 1; length <= table_bits; ++length) {
        start[length] = static_cast<uint16_t>(start[length] >> shift);
    }
    uint16_t table_size = static_cast<uint16_t>(1U << table_bits);
    // Where the longer codes' trees hang: their slots are set free first. 0
    // when there are none (the start past them wraps to 0x10000); a complete
    // code of 510 symbols or fewer always has codes of 8 bits or fewer.
    uint16_t long_codes = static_cast<uint16_t>(start[table_bits + 1] >> shift);
    if (long_codes != 0) {
        fill_slots(table + long_codes, 0, static_cast<uint16_t>(table_size - long_codes));
    }
    uint16_t next_node = symbols;
    uint16_t mask = static_cast<uint16_t>(1U << (15 - table_bits));
    for (uint16_t k = 0; k < codes_in_use.symbols; ++k) {
        uint16_t ch = codes_in_use.symbol[k];
        uint16_t length = lengths[ch];
        if (length <= table_bits) {
            uint16_t weight = static_cast<uint16_t>(table_size >> length);
            fill_slots(table + start[length], entries ? symbol_table_entry(ch, length) : ch,
                       weight);
            start[length] = static_cast<uint16_t>(start[length] + weight);
            continue;
        }
        uint16_t code = start[length];
        start[length] = static_cast<uint16_t>(code + (1U << (MAX_CODE_BITS - length)));
        uint16_t* slot = &table[code >> shift];
        for (uint16_t step = static_cast<uint16_t>(length - table_bits); step > 0; --step) {
            bool root = entries && step == length - table_bits; // the table's own slot
            if (*slot == 0) { // node numbers start at the alphabet size: 0 is free
                CONTRACT(next_node < 2 * symbols - 1);
                decoder.branch0[next_node] = 0;
                decoder.branch1[next_node] = 0;
                *slot = root ? tree_table_entry(next_node) : next_node;
                ++next_node;
            }
            uint16_t node = root ? tree_of_table_entry(*slot) : *slot;
            slot = (code & mask) != 0 ? &decoder.branch1[node] : &decoder.branch0[node];
            code = static_cast<uint16_t>(code << 1);
        }
        *slot = ch;
    }
    return true;
}

// The pre-tree (19, 5, 3) or the position code (14, 4, none).
static bool read_aux_lengths(uint16_t symbols, uint16_t count_bits, uint16_t skip_index) {
    clear_bytes(decoder.aux_lengths, symbols);
    uint16_t n = get_bits(count_bits);
    if (n == 0) {
        // One symbol only: every decode yields it without consuming a bit.
        uint16_t only = get_bits(count_bits);
        if (only >= symbols) {
            return table_broken();
        }
        fill_slots(decoder.aux_lookup, only, 1U << AUX_TABLE_BITS);
        return true;
    }
    if (n > symbols) {
        return table_broken();
    }
    start_in_use();
    // The window in locals, as in read_length_items.
    uint32_t window = decoder.bit_window;
    uint16_t count = decoder.bit_count;
    bool broken = false;
    uint16_t i = 0;
    while (i < n) {
        uint16_t bits16 = static_cast<uint16_t>(window >> 16);
        uint16_t length = static_cast<uint16_t>(bits16 >> 13);
        if (length == 7) {
            for (uint16_t mask = 0x1000; (bits16 & mask) != 0;
                 mask = static_cast<uint16_t>(mask >> 1)) {
                ++length;
            }
        }
        if (length > MAX_CODE_BITS) {
            broken = true;
            break;
        }
        take_header_bits(window, count, length < 7 ? 3 : static_cast<uint16_t>(length - 3));
        if (length != 0) {
            decoder.aux_lengths[i] = static_cast<uint8_t>(length);
            note_in_use(i, length);
        }
        ++i;
        if (i == skip_index) {
            uint16_t zeros = static_cast<uint16_t>(window >> 30);
            take_header_bits(window, count, 2);
            if (i + zeros > n) {
                broken = true;
                break;
            }
            i = static_cast<uint16_t>(i + zeros);
        }
    }
    decoder.bit_window = window;
    decoder.bit_count = count;
    if (broken) {
        return table_broken();
    }
    return build_lookup(symbols, decoder.aux_lengths, AUX_TABLE_BITS, decoder.aux_lookup);
}

#if !TARGET_READS_LENGTH_ITEMS
// Reads the pre-tree's items until the first n literal/length lengths are
// known: those not 0 into symbol_lengths and codes_in_use. Returns how far
// it got: n, or less where a run of zeros would go past n. The window is in
// locals, so that the compiler keeps it in registers.
static uint16_t read_length_items(uint16_t n) {
    uint32_t window = decoder.bit_window;
    uint16_t count = decoder.bit_count;
    uint16_t i = 0;
    while (i < n) {
        uint16_t bits16 = static_cast<uint16_t>(window >> 16);
        uint16_t c = decoder.aux_lookup[bits16 >> 8];
        if (c >= PRETREE_COUNT) {
            c = walk_tree(c, PRETREE_COUNT, bits16, 0x80);
        }
        take_header_bits(window, count, decoder.aux_lengths[c]);
        if (c > 2) {
            uint16_t length = static_cast<uint16_t>(c - 2);
            decoder.symbol_lengths[i] = static_cast<uint8_t>(length);
            note_in_use(i, length);
            ++i;
            continue;
        }
        uint16_t zeros = 1;
        if (c == 1) {
            zeros = static_cast<uint16_t>((window >> 28) + 3);
            take_header_bits(window, count, 4);
        } else if (c == 2) {
            zeros = static_cast<uint16_t>((window >> 23) + 20);
            take_header_bits(window, count, 9);
        }
        if (i + zeros > n) {
            break;
        }
        i = static_cast<uint16_t>(i + zeros);
    }
    decoder.bit_window = window;
    decoder.bit_count = count;
    return i;
}
#endif

static bool read_symbol_lengths(void) {
    clear_bytes(decoder.symbol_lengths, SYMBOL_COUNT);
    uint16_t n = get_bits(SYMBOL_COUNT_BITS);
    if (n == 0) {
        uint16_t only = get_bits(SYMBOL_COUNT_BITS);
        if (only >= SYMBOL_COUNT) {
            return table_broken();
        }
        fill_slots(decoder.symbol_lookup, symbol_table_entry(only, 0), 1U << SYMBOL_LOOKUP_BITS);
        return true;
    }
    if (n > SYMBOL_COUNT) {
        return table_broken();
    }
    start_in_use();
    if (read_length_items(n) != n) { // a run of zeros past the count
        return table_broken();
    }
    return build_lookup(SYMBOL_COUNT, decoder.symbol_lengths, SYMBOL_LOOKUP_BITS,
                        decoder.symbol_lookup);
}

__attribute__((noinline)) bool read_block_header(void) {
    decoder.block_symbols_left = get_bits(16);
    return read_aux_lengths(PRETREE_COUNT, PRETREE_COUNT_BITS, PRETREE_SKIP_INDEX) &&
           read_symbol_lengths() &&
           read_aux_lengths(POSITION_COUNT, POSITION_COUNT_BITS, NO_SKIP_INDEX);
}

// ---------------------------------------------------------------- requests

void decode_start(void) {
    decode_loop_start();
    decoder.status = DECODE_OK;
    decoder.fetches_past_end = 0;
    init_bits();
    decoder.block_symbols_left = 0;
    decoder.copy_left = 0;
}

uint8_t* copy_pending(uint8_t* buffer, uint8_t* out, uint8_t* end) {
    uint16_t n = static_cast<uint16_t>(end - out);
    if (static_cast<uint16_t>(decoder.copy_left) < n) {
        n = static_cast<uint16_t>(decoder.copy_left);
    }
    decoder.copy_left = static_cast<int16_t>(decoder.copy_left - n);
    uint16_t from = decoder.copy_from;
    while (n != 0) {
        uint16_t run = static_cast<uint16_t>(LH5_WINDOW - from);
        if (n < run) {
            run = n;
        }
        copy_match(buffer, static_cast<uint16_t>(out - buffer), from, run);
        out += run;
        from = static_cast<uint16_t>((from + run) & WINDOW_MASK);
        n = static_cast<uint16_t>(n - run);
    }
    decoder.copy_from = from;
    return out;
}

DecodeStatus decode_status(void) {
    if (decoder.status != DECODE_OK) {
        return static_cast<DecodeStatus>(decoder.status);
    }
    // The valid bits of the window are the fetched bits not consumed yet.
    if (static_cast<uint16_t>(decoder.fetches_past_end * 8) >
        decoder.bit_count + PAST_END_BITS_ALLOWED) {
        return DECODE_RAN_OUT;
    }
    return DECODE_OK;
}
