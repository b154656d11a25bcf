// The lh5 decoder's test tables, shared by the host's decoder tests
// (tests/archive/decoder_test.cpp, the C++ loop) and the DOS build's
// (DECHECK.EXE in the DOSBox harness, the real-mode assembly loop and CRC):
// the same streams with the same expectations on both.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/lh5_writer.h"

namespace decoder_cases {

using lh5::BitWriter;
using lh5::Block;
using lh5::literal;
using lh5::match;
using lh5::Token;

inline std::vector<uint8_t> random_bytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(size);
    for (uint8_t& byte : data) {
        byte = static_cast<uint8_t>(rng());
    }
    return data;
}

inline std::vector<uint8_t> text_bytes(size_t size, uint32_t seed) {
    static const char* const words[] = {"the ",  "game ", "of ",  "Ostrin ", "DOS ",  "sound ",
                                        "card ", "and ",  "run ", "setup ",  "disk ", "\r\n"};
    std::mt19937 rng(seed);
    std::vector<uint8_t> data;
    while (data.size() < size) {
        const char* word = words[rng() % 12];
        while (*word != '\0' && data.size() < size) {
            data.push_back(static_cast<uint8_t>(*word++));
        }
    }
    return data;
}

inline std::vector<uint8_t> run_bytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data;
    while (data.size() < size) {
        uint8_t value = static_cast<uint8_t>(rng());
        size_t run = 1 + rng() % 700;
        for (size_t k = 0; k < run && data.size() < size; ++k) {
            data.push_back(value);
        }
    }
    return data;
}

inline std::vector<uint8_t> bytes_of(const std::vector<Token>& tokens) {
    std::vector<uint8_t> out;
    for (const Token& token : tokens) {
        if (token.symbol < 256) {
            out.push_back(static_cast<uint8_t>(token.symbol));
        } else {
            size_t from = out.size() - token.position - 1;
            for (unsigned k = 0; k < token.symbol - 253U; ++k) {
                out.push_back(out[from + k]);
            }
        }
    }
    return out;
}

// A stream of one block of these tokens, its codes made from them.
inline std::vector<uint8_t> stream_of(const std::vector<Token>& tokens) {
    BitWriter w;
    Block block;
    block.tokens = tokens;
    lh5::write_block(w, block);
    return w.bytes();
}

// ------------------------------------------------------------------ round trips

struct RoundTripCase {
    const char* kind;
    size_t size;
    size_t tokens_per_block;
};

// Printers, so that test names read the same in every build.
inline void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.kind << " " << c.size << " bytes, " << c.tokens_per_block << " tokens a block";
}

inline const RoundTripCase ROUND_TRIPS[] = {
    {"random", 1, 16000},      {"text", 1, 16000},      {"random", 8192, 16000},
    {"text", 8193, 16000},     {"runs", 8193, 100},     {"random", 65520, 16000},
    {"text", 65521, 16000},    {"runs", 65521, 300},    {"text", 200000, 2500},
    {"random", 150000, 65535}, {"runs", 300000, 16000},
};

inline std::vector<uint8_t> round_trip_data(const RoundTripCase& c) {
    std::string kind = c.kind;
    uint32_t seed = static_cast<uint32_t>(c.size * 7 + c.tokens_per_block);
    return kind == "random" ? random_bytes(c.size, seed)
           : kind == "text" ? text_bytes(c.size, seed)
                            : run_bytes(c.size, seed);
}

// ------------------------------------------------------------------ the zero fill

// Bits past the declared end read as zeros, and a stream overruns only once
// decoding has consumed more than 16 of them (the bytes merely looked ahead
// do not count).
struct ZeroFillCase {
    const char* name;
    std::vector<uint8_t> stream;
    uint32_t declared; // the entry's packed size
    uint32_t length;
    bool overran;
    std::vector<uint8_t> out; // empty: not compared
};

inline void PrintTo(const ZeroFillCase& c, std::ostream* out) {
    *out << c.name;
}

// One block of 100 symbols, all three code tables single symbols ('A',
// pre-tree 0, position 0): 52 bits.
inline const std::vector<uint8_t> RUNOUT_STREAM = {0x00, 0x64, 0x00, 0x00, 0x04, 0x10, 0x00};

// One block of 3 symbols whose header sends 300 literal lengths, of which
// only the first two (literals 0 and 1, one bit each) are 1s: the 298
// other items (pre-tree symbol 0, code 0), the single position class 0 and
// the three literals 0 are all zero bits, so a stream declared only up to
// the two 1s reads the rest of its header from the fill (307 bits of it).
inline std::vector<uint8_t> header_ending_in_zero_bits() {
    BitWriter w;
    w.put(3, 16);
    w.put(4, 5); // pre-tree lengths 1, 0, 0, no run, 1: symbol 0 is 0, 3 is 1
    w.put(1, 3);
    w.put(0, 3);
    w.put(0, 3);
    w.put(0, 2);
    w.put(1, 3);
    w.put(300, 9);
    w.put(3, 2); // bits 44-45: literals 0 and 1 of length 1
    for (int zero = 0; zero < 298 + 8 + 3; ++zero) {
        w.put_bit(0);
    }
    return w.bytes();
}

inline const ZeroFillCase ZERO_FILL_CASES[] = {
    {"last_4_bits_from_the_fill", RUNOUT_STREAM, 6, 100, false, std::vector<uint8_t>(100, 'A')},
    {"every_byte_declared", RUNOUT_STREAM, 7, 100, false, std::vector<uint8_t>(100, 'A')},
    {"12_bits_from_the_fill", RUNOUT_STREAM, 5, 100, false, {}},
    {"20_bits_from_the_fill", RUNOUT_STREAM, 4, 100, true, {}},
    {"nothing_declared", RUNOUT_STREAM, 0, 100, true, {}},
    {"an_empty_stream_of_70000_bytes", {}, 0, 70000, true, std::vector<uint8_t>(70000, 0)},
    {"literal_lengths_from_the_fill", header_ending_in_zero_bits(), 6, 3, true,
     std::vector<uint8_t>(3, 0)},
    {"literal_lengths_all_declared", header_ending_in_zero_bits(), 45, 3, false,
     std::vector<uint8_t>(3, 0)},
};

// ------------------------------------------------------------------ corners

// A stream and the bytes it must decode to.
struct Corner {
    std::vector<uint8_t> stream;
    std::vector<uint8_t> expected;
};

struct CornerCase {
    const char* name;
    Corner (*make)();
};

inline void PrintTo(const CornerCase& c, std::ostream* out) {
    *out << c.name;
}

// Literals, then a match at distance 1 of the longest length.
inline Corner distance_one_repeats_the_last_byte_256_times() {
    std::vector<Token> tokens = {literal('x'), match(256, 1), literal('y')};
    std::vector<uint8_t> expected(257, 'x');
    expected.push_back('y');
    return {stream_of(tokens), expected};
}

// Class 13 with all 12 extra bits set: the byte one request earlier.
inline Corner distance_8192_copies_the_byte_one_request_earlier() {
    std::vector<uint8_t> data = random_bytes(8192, 3);
    std::vector<Token> tokens;
    for (uint8_t byte : data) {
        tokens.push_back(literal(byte));
    }
    tokens.push_back(match(200, 8192));
    std::vector<uint8_t> expected = data;
    expected.insert(expected.end(), data.begin(), data.begin() + 200);
    return {stream_of(tokens), expected};
}

inline Corner position_class_one_is_distance_two_without_extra_bits() {
    std::vector<Token> tokens = {literal('a'), literal('b'), match(5, 2), match(3, 1)};
    std::string text = "abababaaaa";
    return {stream_of(tokens), std::vector<uint8_t>(text.begin(), text.end())};
}

inline Corner match_spanning_two_requests_continues_at_index_zero() {
    std::vector<uint8_t> data = random_bytes(8190, 4);
    std::vector<Token> tokens;
    for (uint8_t byte : data) {
        tokens.push_back(literal(byte));
    }
    tokens.push_back(match(256, 1000));
    tokens.push_back(match(256, 3));
    tokens.push_back(literal('!'));
    return {stream_of(tokens), bytes_of(tokens)};
}

// A block header of five symbols whose pre-tree has three lengths (so the
// 2-bit run follows them) and whose literal lengths are all 0, then a
// position code of the single class 0.
inline void write_five_symbols_without_literal_lengths(BitWriter& w) {
    w.put(5, 16);
    w.put(3, 5); // pre-tree count 3: lengths 1, 2, 2, then a run of 0
    w.put(1, 3);
    w.put(2, 3);
    w.put(2, 3);
    w.put(0, 2);
    w.put(510, 9); // 510 literal lengths: one run of 20 + 490 zeros,
    w.put(3, 2);   // pre-tree symbol 2 (code 11)
    w.put(490, 9);
    lh5::write_single(w, 0, 4);
}

// Block 2 sends a pre-tree of three lengths (so the 2-bit run follows
// them), and with it literal lengths that are all 0: the literal table of
// block 1 stays, and every symbol of block 2 takes no bits.
inline Corner pretree_zero_run_is_read_also_when_the_count_is_three() {
    Block first;
    first.tokens = {literal('Q')};
    BitWriter w;
    lh5::write_block(w, first);
    write_five_symbols_without_literal_lengths(w);
    Block last;
    last.tokens = {literal('R'), literal('S')};
    lh5::write_block(w, last);
    std::string text = "QQQQQQRS";
    return {w.bytes(), std::vector<uint8_t>(text.begin(), text.end())};
}

inline Corner block_count_zero_means_65536_symbols() {
    Block big;
    big.tokens.assign(65536, literal('A'));
    Block next;
    next.tokens = {literal('B'), literal('C')};
    BitWriter w;
    lh5::write_block(w, big);
    lh5::write_block(w, next);
    std::vector<uint8_t> expected(65536, 'A');
    expected.push_back('B');
    expected.push_back('C');
    return {w.bytes(), expected};
}

// Literal/length lengths 1..15 for 'A'..'O', 16 for 'P' and the match
// symbol of length 3; pre-tree lengths 1..16; position lengths 1..13, and
// matches of every position class once the output is long enough.
inline Corner codes_longer_than_the_lookup_bits() {
    Block block;
    block.symbol_lengths.assign(lh5::SYMBOLS, 0);
    for (unsigned k = 0; k < 15; ++k) {
        block.symbol_lengths['A' + k] = static_cast<uint8_t>(k + 1);
    }
    block.symbol_lengths['P'] = 16;
    block.symbol_lengths[256] = 16;
    block.pretree_lengths.assign(lh5::PRETREE, 0);
    for (unsigned symbol = 2; symbol <= 17; ++symbol) {
        block.pretree_lengths[symbol] = static_cast<uint8_t>(symbol - 1);
    }
    block.pretree_lengths[18] = 16;
    block.position_lengths.assign(lh5::POSITIONS, 0);
    for (unsigned cls = 0; cls < 13; ++cls) {
        block.position_lengths[cls] = static_cast<uint8_t>(cls + 1);
    }
    block.position_lengths[13] = 13;
    for (unsigned k = 0; k < 16; ++k) {
        block.tokens.push_back(literal(static_cast<uint8_t>('A' + k)));
    }
    size_t size = 16;
    for (unsigned k = 0; k < 3500; ++k) {
        unsigned cls = k % 14;
        unsigned position = cls < 2 ? cls : (1U << (cls - 1)) + (k * 7919U) % (1U << (cls - 1));
        block.tokens.push_back(match(3, position < size ? position + 1 : 1));
        size += 3;
        if (k % 50 == 0) {
            block.tokens.push_back(literal(static_cast<uint8_t>('A' + k % 16)));
            ++size;
        }
    }
    BitWriter w;
    lh5::write_block(w, block);
    return {w.bytes(), bytes_of(block.tokens)};
}

// Block 1: a literal code of the single symbol 'Z' and a position code of
// the single class 1 is 52 header bits and nothing per symbol. Block 2:
// every symbol a 4-byte match at distance 2 through the count-0 position
// code; block 3 checks the reader is still aligned.
inline Corner count_zero_codes_decode_without_consuming_bits() {
    Block single;
    single.tokens.assign(1000, literal('Z'));
    single.position_single = 1;
    Block matches;
    matches.tokens = {match(4, 2), match(4, 2)};
    matches.symbol_single = match(4, 2).symbol;
    matches.position_single = 1;
    Block after;
    after.tokens = {literal('a'), literal('b'), match(3, 2)};
    BitWriter w;
    lh5::write_block(w, single);
    lh5::write_block(w, matches);
    lh5::write_block(w, after);
    std::vector<uint8_t> expected(1008, 'Z');
    for (uint8_t byte : {'a', 'b', 'a', 'b', 'a'}) // no insert: g++ 12's optimiser warns, wrongly
        expected.push_back(byte);
    return {w.bytes(), expected};
}

// Every match length at distances 1-8 and farther, in turn, over several
// requests: the copies of each length, distances 1-3 byte by byte (1 as a
// fill), 4 and up a double word at a time, across and up to the requests'
// ends.
inline Corner every_match_length_at_near_and_far_distances() {
    static const unsigned distances[] = {1, 2, 3, 4, 5, 6, 7, 8, 100, 8192};
    std::vector<uint8_t> start = random_bytes(64, 6);
    std::vector<Token> tokens;
    for (uint8_t byte : start) {
        tokens.push_back(literal(byte));
    }
    size_t size = start.size();
    for (unsigned round = 0; round < 2; ++round) {
        for (unsigned length = 3; length <= 256; ++length) {
            unsigned distance = distances[(length + round) % 10];
            tokens.push_back(match(length, distance <= size ? distance : 64));
            size += length;
            tokens.push_back(literal(static_cast<uint8_t>(length)));
            ++size;
        }
    }
    return {stream_of(tokens), bytes_of(tokens)};
}

// Block 2 sends literal lengths that are all 0 after a block of a real
// two-symbol code ('Q' 0, 'R' 1): block 1's table stays, and each symbol of
// block 2 takes no bits, so all five are the 'Q' of block 3's first bit
// (its count, under 32768). Block 3 is long enough for the stream to be
// read in the real-mode loop's fast way.
inline Corner literal_lengths_all_zero_keep_the_codes_of_the_block_before() {
    Block first;
    first.tokens = {literal('Q'), literal('R'), literal('R'), literal('Q')};
    BitWriter w;
    lh5::write_block(w, first);
    write_five_symbols_without_literal_lengths(w);
    Block last;
    std::vector<uint8_t> text = text_bytes(300, 7);
    for (uint8_t byte : text) {
        last.tokens.push_back(literal(byte));
    }
    lh5::write_block(w, last);
    std::vector<uint8_t> expected = {'Q', 'R', 'R', 'Q', 'Q', 'Q', 'Q', 'Q', 'Q'};
    expected.insert(expected.end(), text.begin(), text.end());
    return {w.bytes(), expected};
}

// Matches of every distance 1-20 and lengths 3-40 (each way a copy may take
// words or bytes, and where its last word ends), in both requests; the
// first request ends exactly with a match, the second request opens with
// matches that reach back a whole window and just under, and its end cuts
// a match in two.
inline Corner matches_of_short_distances_and_at_the_request_ends() {
    std::vector<Token> tokens;
    size_t size = 0;
    auto add = [&tokens, &size](Token token) {
        tokens.push_back(token);
        size += token.symbol < 256 ? 1 : token.symbol - 253U;
    };
    for (uint8_t byte : random_bytes(24, 6)) {
        add(literal(byte));
    }
    auto short_distances = [&add]() {
        for (unsigned distance = 1; distance <= 20; ++distance) {
            for (unsigned length : {3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40}) {
                add(match(length, distance));
            }
        }
    };
    short_distances(); // 4,380 bytes
    for (uint8_t byte : random_bytes(8192 - 40 - size, 7)) {
        add(literal(byte));
    }
    add(match(40, 5000)); // ends at 8192
    add(match(256, 8192));
    add(match(100, 8191));
    add(match(3, 8190));
    short_distances();
    for (uint8_t byte : random_bytes(2 * 8192 - 10 - size, 8)) {
        add(literal(byte));
    }
    add(match(200, 3000)); // across the end of the second request
    add(literal('!'));
    return {stream_of(tokens), bytes_of(tokens)};
}

inline const CornerCase CORNER_CASES[] = {
    {"distance_one_repeats_the_last_byte_256_times", distance_one_repeats_the_last_byte_256_times},
    {"distance_8192_copies_the_byte_one_request_earlier",
     distance_8192_copies_the_byte_one_request_earlier},
    {"position_class_one_is_distance_two_without_extra_bits",
     position_class_one_is_distance_two_without_extra_bits},
    {"match_spanning_two_requests_continues_at_index_zero",
     match_spanning_two_requests_continues_at_index_zero},
    {"pretree_zero_run_is_read_also_when_the_count_is_three",
     pretree_zero_run_is_read_also_when_the_count_is_three},
    {"block_count_zero_means_65536_symbols", block_count_zero_means_65536_symbols},
    {"codes_longer_than_the_lookup_bits", codes_longer_than_the_lookup_bits},
    {"count_zero_codes_decode_without_consuming_bits",
     count_zero_codes_decode_without_consuming_bits},
    {"every_match_length_at_near_and_far_distances", every_match_length_at_near_and_far_distances},
    {"literal_lengths_all_zero_keep_the_codes_of_the_block_before",
     literal_lengths_all_zero_keep_the_codes_of_the_block_before},
    {"matches_of_short_distances_and_at_the_request_ends",
     matches_of_short_distances_and_at_the_request_ends},
};

// ------------------------------------------------------------------ damaged tables

// Block count, then a pre-tree of the single symbol pretree_symbol, so that
// every literal length item decodes to it without bits.
inline void start_block(BitWriter& w, unsigned pretree_symbol) {
    w.put(100, 16);
    lh5::write_single(w, pretree_symbol, 5);
}

// A valid literal code of two 1-bit symbols, 0 and 1 (pre-tree symbol 3).
inline void two_literals(BitWriter& w) {
    start_block(w, 3);
    w.put(2, 9);
}

struct DamageCase {
    const char* name;
    void (*write)(BitWriter&);
};

inline const DamageCase DAMAGE_CASES[] = {
    {"pretree count above 19",
     [](BitWriter& w) {
         w.put(100, 16);
         w.put(20, 5);
     }},
    {"pretree count 31",
     [](BitWriter& w) {
         w.put(100, 16);
         w.put(31, 5);
     }},
    {"single pretree symbol above 18",
     [](BitWriter& w) {
         w.put(100, 16);
         lh5::write_single(w, 19, 5);
     }},
    {"literal count above 510",
     [](BitWriter& w) {
         start_block(w, 3);
         w.put(511, 9);
     }},
    {"single literal symbol 510",
     [](BitWriter& w) {
         start_block(w, 0);
         lh5::write_single(w, 510, 9);
     }},
    {"position count above 14",
     [](BitWriter& w) {
         two_literals(w);
         w.put(15, 4);
     }},
    {"single position class 14",
     [](BitWriter& w) {
         two_literals(w);
         lh5::write_single(w, 14, 4);
     }},
    {"aux length above 16",
     [](BitWriter& w) {
         w.put(100, 16);
         w.put(2, 5);
         w.put(7, 3);
         for (int one = 0; one < 10; ++one) {
             w.put_bit(1); // 7 + 10 = 17
         }
         w.put_bit(0);
         w.put(1, 3);
     }},
    {"aux length 20 (13 one bits)",
     [](BitWriter& w) {
         w.put(100, 16);
         w.put(2, 5);
         w.put(0xFFFF, 16);
     }},
    {"pretree zero run past its count",
     [](BitWriter& w) {
         w.put(100, 16);
         w.put(3, 5);
         w.put(1, 3);
         w.put(2, 3);
         w.put(2, 3);
         w.put(1, 2);
     }},
    {"literal zero run past its count",
     [](BitWriter& w) {
         start_block(w, 1); // every item: 3 + 4 bits zeros
         w.put(5, 9);
         w.put(5, 4); // 8 zeros
     }},
    {"literal zero run past the alphabet",
     [](BitWriter& w) {
         start_block(w, 2); // every item: 20 + 9 bits zeros
         w.put(510, 9);
         w.put(480, 9); // 500 zeros
         w.put(0, 9);   // 20 more
     }},
    {"incomplete literal code",
     [](BitWriter& w) {
         start_block(w, 3); // lengths 1
         w.put(1, 9);
     }},
    {"over-full position code that wraps to 65536 * 2",
     [](BitWriter& w) {
         two_literals(w);
         w.put(4, 4);
         for (int k = 0; k < 4; ++k) {
             w.put(1, 3);
         }
     }},
    {"over-full literal code of 510 one-bit lengths",
     [](BitWriter& w) {
         start_block(w, 3);
         w.put(510, 9);
     }},
};

inline void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

} // namespace decoder_cases
