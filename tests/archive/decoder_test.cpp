// The lh5 decoder against streams made by the test-side writer: round trips
// of whole data, and hand-built streams for each corner of the format.
#include <gtest/gtest.h>

#include <random>

#include "archive/decoder_harness.h"
#include "catalogue/messages.h"
#include "support/lh5_writer.h"

using lh5::BitWriter;
using lh5::Block;
using lh5::literal;
using lh5::match;
using lh5::Token;

namespace {

std::vector<uint8_t> random_bytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(size);
    for (uint8_t& byte : data) {
        byte = static_cast<uint8_t>(rng());
    }
    return data;
}

std::vector<uint8_t> text_bytes(size_t size, uint32_t seed) {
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

std::vector<uint8_t> run_bytes(size_t size, uint32_t seed) {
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

std::vector<uint8_t> bytes_of(const std::vector<Token>& tokens) {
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
std::vector<uint8_t> stream_of(const std::vector<Token>& tokens) {
    BitWriter w;
    Block block;
    block.tokens = tokens;
    lh5::write_block(w, block);
    return w.bytes();
}

} // namespace

// ------------------------------------------------------------------ round trips

struct RoundTripCase {
    const char* kind;
    size_t size;
    size_t tokens_per_block;
};

// Printers, so that test names read the same in every build.
void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.kind << " " << c.size << " bytes, " << c.tokens_per_block << " tokens a block";
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, DecodesWhatTheWriterEncoded) {
    const RoundTripCase& c = GetParam();
    std::string kind = c.kind;
    uint32_t seed = static_cast<uint32_t>(c.size * 7 + c.tokens_per_block);
    std::vector<uint8_t> data = kind == "random" ? random_bytes(c.size, seed)
                                : kind == "text" ? text_bytes(c.size, seed)
                                                 : run_bytes(c.size, seed);
    std::vector<uint8_t> stream = lh5::encode(data, c.tokens_per_block);
    DecodeResult result = decode_stream(stream, static_cast<uint32_t>(data.size()));
    ASSERT_FALSE(result.fatal) << result.fatal_text;
    EXPECT_TRUE(result.out == data);
    EXPECT_FALSE(result.over_fetched);
    if (!data.empty()) {
        EXPECT_EQ(result.packed_left, 0U); // the look-ahead takes the last bytes
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RoundTrip,
    ::testing::Values(RoundTripCase{"random", 1, 16000}, RoundTripCase{"text", 1, 16000},
                      RoundTripCase{"random", 8192, 16000}, RoundTripCase{"text", 8193, 16000},
                      RoundTripCase{"runs", 8193, 100}, RoundTripCase{"random", 65520, 16000},
                      RoundTripCase{"text", 65521, 16000}, RoundTripCase{"runs", 65521, 300},
                      RoundTripCase{"text", 200000, 2500}, RoundTripCase{"random", 150000, 65535},
                      RoundTripCase{"runs", 300000, 16000}));

TEST(Decoder, NothingToDecodeFetchesTwoBytes) {
    // decode_start primes the 16-bit buffer even for an empty entry.
    DecodeResult result = decode_stream({0x12, 0x34, 0x56}, 0);
    EXPECT_EQ(result.fetched, 2U);
    EXPECT_EQ(result.packed_left, 1U);
}

TEST(Decoder, FetchesAByteOnlyWhenTheSixteenBitBufferRunsShort) {
    std::vector<uint8_t> data = text_bytes(3000, 5);
    BitWriter w;
    Block block;
    block.tokens = lh5::tokenize(data);
    lh5::write_block(w, block);
    std::vector<uint8_t> stream = w.bytes();
    stream.insert(stream.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    DecodeResult result = decode_stream(stream, 3000);
    ASSERT_TRUE(result.out == data);
    EXPECT_EQ(result.fetched, (w.bits() + 16 + 7) / 8);
    EXPECT_EQ(result.packed_left, stream.size() - result.fetched);
}

TEST(Decoder, PastThePackedDataTheStreamReadsAsZeros) {
    // Count 0 (65536 symbols), pre-tree, literal and position codes of one
    // symbol 0: an all-zero stream is 65536 zero bytes per block.
    DecodeResult result = decode_stream({}, 70000, 0);
    ASSERT_FALSE(result.fatal);
    EXPECT_EQ(result.fetched, 0U);
    EXPECT_TRUE(result.out == std::vector<uint8_t>(70000, 0));
}

// The zero fill: bits past the declared end read as zeros, and a stream
// overruns only once decoding has consumed more than 16 of them (the bytes
// merely looked ahead do not count).
struct ZeroFillCase {
    const char* name;
    std::vector<uint8_t> stream;
    uint32_t declared; // the entry's packed size
    uint32_t length;
    bool overran;
    std::vector<uint8_t> out; // empty: not compared
};

void PrintTo(const ZeroFillCase& c, std::ostream* out) {
    *out << c.name;
}

// One block of 100 symbols, all three code tables single symbols ('A',
// pre-tree 0, position 0): 52 bits.
const std::vector<uint8_t> RUNOUT_STREAM = {0x00, 0x64, 0x00, 0x00, 0x04, 0x10, 0x00};

const ZeroFillCase zero_fill_cases[] = {
    {"last_4_bits_from_the_fill", RUNOUT_STREAM, 6, 100, false, std::vector<uint8_t>(100, 'A')},
    {"every_byte_declared", RUNOUT_STREAM, 7, 100, false, std::vector<uint8_t>(100, 'A')},
    {"12_bits_from_the_fill", RUNOUT_STREAM, 5, 100, false, {}},
    {"20_bits_from_the_fill", RUNOUT_STREAM, 4, 100, true, {}},
    {"nothing_declared", RUNOUT_STREAM, 0, 100, true, {}},
    {"an_empty_stream_of_70000_bytes", {}, 0, 70000, true, std::vector<uint8_t>(70000, 0)},
};

class ZeroFill : public ::testing::TestWithParam<ZeroFillCase> {};

TEST_P(ZeroFill, OverrunsOnlyByTheBitsItConsumes) {
    const ZeroFillCase& c = GetParam();
    std::vector<uint8_t> declared(c.stream.begin(),
                                  c.stream.begin() + std::min<size_t>(c.declared, c.stream.size()));
    DecodeResult result = decode_stream(declared, c.length, c.declared);
    ASSERT_FALSE(result.fatal) << result.fatal_text;
    EXPECT_EQ(result.overran, c.overran);
    EXPECT_FALSE(result.over_fetched);
    if (!c.out.empty()) {
        EXPECT_TRUE(result.out == c.out);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ZeroFill, ::testing::ValuesIn(zero_fill_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Decoder, TruncatedStreamStillFillsTheRequest) {
    std::vector<uint8_t> data = text_bytes(20000, 9);
    std::vector<uint8_t> stream = lh5::encode(data);
    for (size_t cut : {size_t{0}, size_t{1}, size_t{7}, stream.size() / 2, stream.size() - 1}) {
        std::vector<uint8_t> part(stream.begin(), stream.begin() + static_cast<long>(cut));
        DecodeResult result = decode_stream(part, 20000);
        if (!result.fatal) {
            EXPECT_EQ(result.out.size(), 20000U) << cut;
        }
        EXPECT_FALSE(result.over_fetched) << cut;
    }
}

// ------------------------------------------------------------------ corners

TEST(Decoder, DistanceOneRepeatsTheLastByte256Times) {
    std::vector<Token> tokens = {literal('x'), match(256, 1), literal('y')};
    DecodeResult result = decode_stream(stream_of(tokens), 258);
    std::vector<uint8_t> expected(257, 'x');
    expected.push_back('y');
    EXPECT_TRUE(result.out == expected);
}

TEST(Decoder, Distance8192CopiesTheByteOneRequestEarlier) {
    std::vector<uint8_t> data = random_bytes(8192, 3);
    std::vector<Token> tokens;
    for (uint8_t byte : data) {
        tokens.push_back(literal(byte));
    }
    tokens.push_back(match(200, 8192)); // class 13, all 12 extra bits set
    DecodeResult result = decode_stream(stream_of(tokens), 8392);
    std::vector<uint8_t> expected = data;
    expected.insert(expected.end(), data.begin(), data.begin() + 200);
    EXPECT_TRUE(result.out == expected);
}

TEST(Decoder, PositionClassOneIsDistanceTwoWithoutExtraBits) {
    std::vector<Token> tokens = {literal('a'), literal('b'), match(5, 2), match(3, 1)};
    DecodeResult result = decode_stream(stream_of(tokens), 10);
    EXPECT_EQ(std::string(result.out.begin(), result.out.end()), "abababaaaa");
}

TEST(Decoder, MatchSpanningTwoRequestsContinuesAtIndexZero) {
    std::vector<uint8_t> data = random_bytes(8190, 4);
    std::vector<Token> tokens;
    for (uint8_t byte : data) {
        tokens.push_back(literal(byte));
    }
    tokens.push_back(match(256, 1000));
    tokens.push_back(match(256, 3));
    tokens.push_back(literal('!'));
    DecodeResult result = decode_stream(stream_of(tokens), 8190 + 513);
    EXPECT_TRUE(result.out == bytes_of(tokens));
}

TEST(Decoder, CountZeroCodesDecodeWithoutConsumingBits) {
    // Block 1: a literal code of the single symbol 'Z' and a position code
    // of the single class 1 is 52 header bits and nothing per symbol.
    Block single;
    single.tokens.assign(1000, literal('Z'));
    single.position_single = 1;
    // Block 2: every symbol a 4-byte match at distance 2 through the count-0
    // position code; block 3 checks the reader is still aligned.
    Block matches;
    matches.tokens = {match(4, 2), match(4, 2)};
    matches.symbol_single = match(4, 2).symbol;
    matches.position_single = 1;
    Block after;
    after.tokens = {literal('a'), literal('b'), match(3, 2)};
    BitWriter w;
    lh5::write_block(w, single);
    EXPECT_EQ(w.bits(), 52U);
    lh5::write_block(w, matches);
    lh5::write_block(w, after);
    DecodeResult result = decode_stream(w.bytes(), 1013);
    std::vector<uint8_t> expected(1008, 'Z');
    expected.insert(expected.end(), {'a', 'b', 'a', 'b', 'a'});
    EXPECT_TRUE(result.out == expected);
}

TEST(Decoder, PretreeZeroRunIsReadAlsoWhenTheCountIsThree) {
    // Block 2 sends a pre-tree of three lengths (so the 2-bit run follows
    // them), and with it literal lengths that are all 0: the literal table of
    // block 1 stays, and every symbol of block 2 takes no bits.
    Block first;
    first.tokens = {literal('Q')};
    BitWriter w;
    lh5::write_block(w, first);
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
    Block last;
    last.tokens = {literal('R'), literal('S')};
    lh5::write_block(w, last);
    DecodeResult result = decode_stream(w.bytes(), 8);
    ASSERT_FALSE(result.fatal) << result.fatal_text;
    EXPECT_EQ(std::string(result.out.begin(), result.out.end()), "QQQQQQRS");
}

TEST(Decoder, BlockCountZeroMeans65536Symbols) {
    Block big;
    big.tokens.assign(65536, literal('A'));
    Block next;
    next.tokens = {literal('B'), literal('C')};
    BitWriter w;
    lh5::write_block(w, big);
    lh5::write_block(w, next);
    DecodeResult result = decode_stream(w.bytes(), 65538);
    ASSERT_EQ(result.out.size(), 65538U);
    EXPECT_EQ(result.out[65535], 'A');
    EXPECT_EQ(result.out[65536], 'B');
    EXPECT_EQ(result.out[65537], 'C');
}

TEST(Decoder, CodesLongerThanTheLookupBits) {
    // Literal/length lengths 1..15 for 'A'..'O', 16 for 'P' and the match
    // symbol of length 3; pre-tree lengths 1..16; position lengths 1..13.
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
    // Matches of every position class once the output is long enough.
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
    std::vector<uint8_t> expected = bytes_of(block.tokens);
    BitWriter w;
    lh5::write_block(w, block);
    DecodeResult result = decode_stream(w.bytes(), static_cast<uint32_t>(expected.size()));
    ASSERT_FALSE(result.fatal) << result.fatal_text;
    EXPECT_TRUE(result.out == expected);
}

// ------------------------------------------------------------------ damaged tables

namespace {

// Block count, then a pre-tree of the single symbol pretree_symbol, so that
// every literal length item decodes to it without bits.
void start_block(BitWriter& w, unsigned pretree_symbol) {
    w.put(100, 16);
    lh5::write_single(w, pretree_symbol, 5);
}

// A valid literal code of two 1-bit symbols, 0 and 1 (pre-tree symbol 3).
void two_literals(BitWriter& w) {
    start_block(w, 3);
    w.put(2, 9);
}

struct DamageCase {
    const char* name;
    void (*write)(BitWriter&);
};

const DamageCase damage_cases[] = {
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

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

} // namespace

class DamagedTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedTable, EndsInTheArchiveFailure) {
    BitWriter w;
    GetParam().write(w);
    DecodeResult result = decode_stream(w.bytes(), 50000);
    EXPECT_TRUE(result.fatal);
    EXPECT_EQ(result.fatal_text, "Archive is corrupted.");
    EXPECT_EQ(result.fatal_message, MSG_TABLE_CORRUPTED);
    EXPECT_TRUE(result.out.empty());
}

INSTANTIATE_TEST_SUITE_P(Streams, DamagedTable, ::testing::ValuesIn(damage_cases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             std::string name;
                             for (const char* at = info.param.name; *at != '\0'; ++at) {
                                 name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
                             }
                             return name;
                         });

TEST(Decoder, AllZeroLengthSetIsAccepted) {
    // A position code whose lengths are all 0 passes the completeness test
    // (its weights add up to 0); the earlier table stays in use.
    BitWriter w;
    two_literals(w);
    w.put(1, 4); // one position length, 0
    w.put(0, 3);
    DecodeResult result = decode_stream(w.bytes(), 50);
    EXPECT_FALSE(result.fatal) << result.fatal_text;
}

// decode_block's contract, checked in the host build: every request but the
// entry's last is 8192 bytes, and none is empty or larger. A break stops the
// process rather than decoding from the wrong place.
struct RequestCase {
    const char* name;
    uint32_t length;
    uint32_t request;
};

void PrintTo(const RequestCase& c, std::ostream* out) {
    *out << c.name;
}

class BrokenRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(BrokenRequest, StopsTheHostBuild) {
    std::vector<uint8_t> stream = lh5::encode(random_bytes(20000, 5));
    EXPECT_DEATH(decode_stream(stream, GetParam().length, -1, GetParam().request),
                 "contract broken");
}

INSTANTIATE_TEST_SUITE_P(Requests, BrokenRequest,
                         ::testing::Values(RequestCase{"short_then_more", 20000, 4096},
                                           RequestCase{"empty", 20000, 0},
                                           RequestCase{"larger_than_the_window", 20000, 8193}),
                         [](const auto& info) { return std::string(info.param.name); });
