// The lh5 decoder against streams made by the test-side writer: round trips
// of whole data, and hand-built streams for each corner of the format.
#include <gtest/gtest.h>

#include <random>

#include "archive/decoder_harness.h"
#include "catalogue/messages.h"
#include "support/decoder_cases.h"
#include "support/lh5_writer.h"

using lh5::BitWriter;
using lh5::Block;
using lh5::literal;
using lh5::match;
using lh5::Token;
using namespace decoder_cases;

// ------------------------------------------------------------------ round trips

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, DecodesWhatTheWriterEncoded) {
    const RoundTripCase& c = GetParam();
    std::vector<uint8_t> data = round_trip_data(c);
    std::vector<uint8_t> stream = lh5::encode(data, c.tokens_per_block);
    DecodeResult result = decode_stream(stream, static_cast<uint32_t>(data.size()));
    ASSERT_FALSE(result.fatal) << result.fatal_text;
    EXPECT_TRUE(result.out == data);
    EXPECT_FALSE(result.over_fetched);
    if (!data.empty()) {
        EXPECT_EQ(result.packed_left, 0U); // the look-ahead takes the last bytes
    }
}

// The host loop reads ahead in the pieces of the stream that its source
// holds in memory, and byte by byte across their ends: none, tiny pieces,
// pieces of an odd size.
TEST_P(RoundTrip, DecodesTheSameFromPiecesOfTheStream) {
    const RoundTripCase& c = GetParam();
    std::vector<uint8_t> data = round_trip_data(c);
    std::vector<uint8_t> stream = lh5::encode(data, c.tokens_per_block);
    for (uint32_t run : {0U, 9U, 4093U}) {
        DecodeResult result =
            decode_stream(stream, static_cast<uint32_t>(data.size()), -1, 8192, run);
        ASSERT_FALSE(result.fatal) << run;
        EXPECT_TRUE(result.out == data) << run;
        EXPECT_FALSE(result.over_fetched) << run;
        EXPECT_EQ(result.packed_left, data.empty() ? result.packed_left : 0U) << run;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip, ::testing::ValuesIn(decoder_cases::ROUND_TRIPS));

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

// Wherever the source's pieces end, the bytes are taken exactly when the
// 16-bit buffer runs short: the same count, and no byte past a piece.
TEST(Decoder, TakesTheSameBytesWhereverTheSourcesPiecesEnd) {
    std::vector<uint8_t> data = text_bytes(30000, 11);
    std::vector<uint8_t> runs = run_bytes(20000, 12);
    data.insert(data.end(), runs.begin(), runs.end());
    BitWriter w;
    Block block;
    block.tokens = lh5::tokenize(data);
    lh5::write_block(w, block);
    std::vector<uint8_t> stream = w.bytes();
    stream.insert(stream.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    for (uint32_t run : {0U, 1U, 2U, 7U, 8U, 9U, 64U, 1000U, uint32_t{WHOLE_STREAM}}) {
        DecodeResult result =
            decode_stream(stream, static_cast<uint32_t>(data.size()), -1, 8192, run);
        EXPECT_TRUE(result.out == data) << run;
        EXPECT_EQ(result.fetched, (w.bits() + 16 + 7) / 8) << run;
        EXPECT_EQ(result.packed_left, stream.size() - result.fetched) << run;
        EXPECT_FALSE(result.over_fetched) << run;
    }
}

TEST(Decoder, PastThePackedDataTheStreamReadsAsZeros) {
    // Count 0 (65536 symbols), pre-tree, literal and position codes of one
    // symbol 0: an all-zero stream is 65536 zero bytes per block.
    DecodeResult result = decode_stream({}, 70000, 0);
    ASSERT_FALSE(result.fatal);
    EXPECT_EQ(result.fetched, 0U);
    EXPECT_TRUE(result.out == std::vector<uint8_t>(70000, 0));
}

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

TEST_P(ZeroFill, OverrunsTheSameFromPiecesOfTheStream) {
    const ZeroFillCase& c = GetParam();
    std::vector<uint8_t> declared(c.stream.begin(),
                                  c.stream.begin() + std::min<size_t>(c.declared, c.stream.size()));
    for (uint32_t run : {0U, 1U, 3U}) {
        DecodeResult result = decode_stream(declared, c.length, c.declared, 8192, run);
        ASSERT_FALSE(result.fatal) << run;
        EXPECT_EQ(result.overran, c.overran) << run;
        EXPECT_FALSE(result.over_fetched) << run;
        if (!c.out.empty()) {
            EXPECT_TRUE(result.out == c.out) << run;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ZeroFill, ::testing::ValuesIn(ZERO_FILL_CASES),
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

class CornerStream : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CornerStream, DecodesToTheExpectedBytes) {
    Corner corner = GetParam().make();
    DecodeResult result =
        decode_stream(corner.stream, static_cast<uint32_t>(corner.expected.size()));
    ASSERT_FALSE(result.fatal) << result.fatal_text;
    EXPECT_TRUE(result.out == corner.expected);
    EXPECT_FALSE(result.over_fetched);
}

INSTANTIATE_TEST_SUITE_P(Streams, CornerStream, ::testing::ValuesIn(CORNER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Decoder, CountZeroCodesDecodeWithoutConsumingBits) {
    // The first block of the corner stream takes 52 header bits and nothing
    // per symbol.
    Block single;
    single.tokens.assign(1000, literal('Z'));
    single.position_single = 1;
    BitWriter w;
    lh5::write_block(w, single);
    EXPECT_EQ(w.bits(), 52U);
}

// ------------------------------------------------------------------ damaged tables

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

INSTANTIATE_TEST_SUITE_P(Streams, DamagedTable, ::testing::ValuesIn(decoder_cases::DAMAGE_CASES),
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
