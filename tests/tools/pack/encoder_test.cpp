// The lh5 encoder against the installer's own decoder: byte-exact round
// trips on edge cases, the length limit of its codes, and its strength.
#include "codec.h"
#include "crc_follower.h"
#include "huffman.h"
#include "lh5_encoder.h"
#include "pack_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace pack;
using namespace pack_test;

namespace {

struct Case {
    const char* name;
    Bytes data;
};

Bytes repeated(const Bytes& piece, size_t size) {
    Bytes out;
    while (out.size() < size)
        out.insert(out.end(), piece.begin(), piece.end());
    out.resize(size);
    return out;
}

// Byte frequencies in Fibonacci proportions: an unlimited Huffman code
// would need lengths far beyond 16.
Bytes fibonacci_bytes() {
    Bytes out;
    uint32_t a = 1, b = 1;
    for (int symbol = 0; symbol < 26; ++symbol) {
        out.insert(out.end(), a, static_cast<uint8_t>('A' + symbol));
        uint32_t c = a + b;
        a = b;
        b = c;
    }
    // Shuffled so that matches do not swallow the runs.
    std::shuffle(out.begin(), out.end(), std::mt19937(7));
    return out;
}

std::vector<Case> edge_cases() {
    Bytes block = random_bytes(8192, 1);
    Bytes twice = block;
    twice.insert(twice.end(), block.begin(), block.end()); // only distance 8192 matches
    Bytes long_runs = repeated(random_bytes(300, 2), 100000);
    return {
        {"one_byte", {0x41}},
        {"two_bytes", {0x00, 0xFF}},
        {"three_same", {7, 7, 7}},
        {"all_same_1mb", Bytes(1 << 20, 0xAA)},
        {"text_8192", english_text(8192, 3)},
        {"text_8193", english_text(8193, 4)},
        {"text_65520", english_text(65520, 5)},
        {"text_65521", english_text(65521, 6)},
        {"distance_8192", twice},
        {"long_matches", long_runs},
        {"distance_1_runs", repeated({1, 1, 1, 1, 1, 1, 2}, 70000)},
        {"random_100k", random_bytes(100000, 8)},
        {"fibonacci", fibonacci_bytes()},
        {"text_3mb", english_text(3 << 20, 9)}, // several chunks
    };
}

class EncoderRoundTrip : public testing::TestWithParam<int> {};

TEST_P(EncoderRoundTrip, DecodesByteExactThroughTheInstallersDecoder) {
    for (const Case& c : edge_cases()) {
        if (GetParam() == LEVEL_STRONG && c.data.size() > 200000)
            continue;
        Bytes packed = lh5_encode(c.data.data(), c.data.size(), GetParam());
        Bytes out;
        std::string error;
        ASSERT_TRUE(lh5_decode(packed.data(), packed.size(), c.data.size(), out, error))
            << c.name << ": " << error;
        EXPECT_TRUE(out == c.data) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EncoderRoundTrip, testing::Values(LEVEL_FAST, LEVEL_STRONG));

TEST(Encoder, EmptyDataGivesAnEmptyStream) {
    EXPECT_TRUE(lh5_encode(nullptr, 0).empty());
}

TEST(Encoder, UsesMatchesAtTheFullWindowDistance) {
    // 8192 random bytes twice: the second half packs only by matches 8192
    // bytes back.
    Bytes block = random_bytes(8192, 1);
    Bytes data = block;
    data.insert(data.end(), block.begin(), block.end());
    EXPECT_LT(lh5_encode(data.data(), data.size()).size(), 8192u + 8192u / 10);
}

TEST(Encoder, IncompressibleDataCostsLittleMoreThanItsSize) {
    Bytes data = random_bytes(200000, 11);
    EXPECT_LE(lh5_encode(data.data(), data.size()).size(), data.size() + data.size() / 100);
}

TEST(Encoder, PacksTheGplSmall) {
    // The classic DOS LHA 2.13 packs this text to 7,004 bytes.
    Bytes gpl = read_bytes("/usr/share/common-licenses/GPL-2");
    ASSERT_EQ(gpl.size(), 18092u);
    struct {
        int level;
        size_t most;
    } const cases[] = {{LEVEL_FAST, 6649}, {LEVEL_STRONG, 6648}};
    for (const auto& c : cases) {
        Bytes packed = lh5_encode(gpl.data(), gpl.size(), c.level);
        EXPECT_LE(packed.size(), c.most) << "level " << c.level;
        Bytes out;
        std::string error;
        ASSERT_TRUE(lh5_decode(packed.data(), packed.size(), gpl.size(), out, error)) << error;
        EXPECT_TRUE(out == gpl);
    }
}

TEST(Encoder, AFileFedInPiecesGivesTheSameStream) {
    // Chunks packed in batches, matches reaching back across a batch's
    // start, a last chunk cut short; and a small file under the small-file
    // settings and the stronger level.
    Bytes large = english_text(3 * 1024 * 1024 + 500000, 21);
    Bytes noise = random_bytes(300000, 22);
    std::copy(noise.begin(), noise.end(), large.begin() + 1024 * 1024 - 100000);
    Bytes small = english_text(20000, 23);
    struct {
        const Bytes& data;
        int level;
        size_t piece;
    } const cases[] = {{large, LEVEL_FAST, 777777},
                       {large, LEVEL_FAST, 1 << 20},
                       {small, LEVEL_FAST, 3000},
                       {small, LEVEL_STRONG, 20000}};
    for (const auto& c : cases) {
        Lh5Stream stream(c.data.size(), c.level);
        Bytes packed;
        for (size_t at = 0; at < c.data.size(); at += c.piece)
            stream.feed(c.data.data() + at, std::min(c.piece, c.data.size() - at), packed);
        stream.finish(packed);
        EXPECT_TRUE(packed == lh5_encode(c.data.data(), c.data.size(), c.level))
            << c.data.size() << " in pieces of " << c.piece;
    }
    Lh5Stream short_of_it(1000, LEVEL_FAST);
    Bytes packed;
    short_of_it.feed(small.data(), 999, packed);
    EXPECT_THROW(short_of_it.finish(packed), Failure);
}

TEST(Huffman, LengthsStayWithinTheLimitAndFillTheCodeSpace) {
    // Fibonacci frequencies over 40 symbols need lengths up to 39 unlimited.
    uint32_t freq[40];
    freq[0] = freq[1] = 1;
    for (int i = 2; i < 40; ++i)
        freq[i] = freq[i - 1] + freq[i - 2];
    uint8_t lengths[40];
    ASSERT_EQ(build_code_lengths(freq, 40, 16, lengths), 40);
    uint64_t kraft = 0;
    for (int i = 0; i < 40; ++i) {
        EXPECT_GE(lengths[i], 1);
        EXPECT_LE(lengths[i], 16);
        kraft += 1ull << (16 - lengths[i]);
    }
    EXPECT_EQ(kraft, 1ull << 16);
    // Rarer symbols never get shorter codes.
    for (int i = 1; i < 40; ++i)
        EXPECT_LE(lengths[i], lengths[i - 1]);
}

TEST(Huffman, CanonicalCodesFollowLengthThenSymbolOrder) {
    const uint8_t lengths[] = {3, 3, 3, 3, 3, 2, 4, 4};
    uint16_t codes[8];
    build_codes(lengths, 8, codes);
    const uint16_t expected[] = {0b010, 0b011, 0b100, 0b101, 0b110, 0b00, 0b1110, 0b1111};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(codes[i], expected[i]) << i;
}

} // namespace

namespace {

TEST(Codec, ABrokenCodeTableIsReportedNotFatal) {
    // A pre-tree count of 31, past its 19 symbols: the installer's fatal
    // "Archive is corrupted." comes back as an error, and the next decode
    // works again.
    const Bytes broken(16, 0xFF);
    Bytes out;
    std::string error;
    EXPECT_FALSE(lh5_decode(broken.data(), broken.size(), 100, out, error));
    EXPECT_NE(error.find("Archive is corrupted."), std::string::npos) << error;

    Bytes text = english_text(30000, 12);
    Bytes packed = lh5_encode(text.data(), text.size());
    ASSERT_TRUE(lh5_decode(packed.data(), packed.size(), text.size(), out, error)) << error;
    EXPECT_TRUE(out == text);
}

TEST(Codec, TheCrcFollowerGivesEachEntrysCrc) {
    // Blocks of odd sizes, more of them than its ring holds, and entries
    // one after the other: each CRC starts from 0.
    pack::CrcFollower follower;
    for (uint32_t seed : {1u, 2u}) {
        Bytes data = random_bytes(3 * 1024 * 1024 + 17, seed);
        for (size_t at = 0; at < data.size(); at += 5000)
            follower.block(data.data() + at, std::min<size_t>(5000, data.size() - at));
        EXPECT_EQ(follower.crc(), crc16(data.data(), data.size())) << seed;
    }
    EXPECT_EQ(follower.crc(), 0); // an empty entry
}

} // namespace

namespace {

TEST(Codec, DamagedStreamsEndInAnErrorOrWrongBytesNeverACrash) {
    // Every byte of a small stream flipped in turn: the decoder either
    // stops at a broken table or yields bytes (whose CRC tells), never
    // crashes.
    Bytes text = english_text(3000, 13);
    Bytes packed = lh5_encode(text.data(), text.size());
    int stopped = 0;
    for (size_t at = 0; at < packed.size(); ++at) {
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes damaged = packed;
            damaged[at] ^= flip;
            Bytes out;
            std::string error;
            if (!lh5_decode(damaged.data(), damaged.size(), text.size(), out, error))
                ++stopped;
        }
    }
    EXPECT_GT(stopped, 0);
}

} // namespace
