// The encoder's block costs: the size it estimates for a block is the size
// the block writer writes, and the splitter weighs what a block costs the
// installer (a code table built in real mode), so the demo stays in few
// blocks.
#include "codec.h"
#include "lh5_encoder.h"
#include "lh5_internal.h"
#include "pack_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace pack;
using namespace pack::lh5;
using namespace pack_test;

namespace {

Symbol literal(uint8_t byte) {
    return {byte, 0};
}
Symbol match(int length, int distance) {
    return {static_cast<uint16_t>(length + 253), static_cast<uint16_t>(distance - 1)};
}

// The bytes the symbols stand for (matches copy from what came before).
Bytes unpack(const std::vector<Symbol>& symbols) {
    Bytes out;
    for (const Symbol& s : symbols) {
        if (s.code < LH5_LITERALS) {
            out.push_back(static_cast<uint8_t>(s.code));
            continue;
        }
        for (int i = 0; i < s.length(); ++i)
            out.push_back(out[out.size() - s.position - 1u]);
    }
    return out;
}

// A start of 8192 literals, so that every distance has something behind it.
std::vector<Symbol> literal_start(uint32_t seed) {
    std::vector<Symbol> out;
    std::mt19937 random(seed);
    for (int i = 0; i < 8192; ++i)
        out.push_back(literal(static_cast<uint8_t>(random() % 200)));
    return out;
}

// Literals at the given byte values, each once more than the one before:
// the code's lengths and the zero runs between them are what the case is
// about.
std::vector<Symbol> literals_at(const std::vector<int>& values) {
    std::vector<Symbol> out;
    for (size_t k = 0; k < values.size(); ++k)
        for (size_t n = 0; n <= k; ++n)
            out.push_back(literal(static_cast<uint8_t>(values[k])));
    return out;
}

// Each of the byte values times times.
std::vector<Symbol> literals_each(const std::vector<int>& values, int times) {
    std::vector<Symbol> out;
    for (int n = 0; n < times; ++n)
        for (int v : values)
            out.push_back(literal(static_cast<uint8_t>(v)));
    return out;
}

// Matches of 5 bytes, half as many in each position class as in the one
// before: the position code's lengths reach 13.
std::vector<Symbol> near_matches(uint32_t seed) {
    std::vector<Symbol> out = literal_start(seed);
    for (int c = 0; c < LH5_POSITIONS; ++c)
        for (int n = 0; n < 1 << (13 - c); ++n)
            out.push_back(match(5, c == 0 ? 1 : (1 << (c - 1)) + 1));
    return out;
}

// Matches of the given lengths, each at distances of every position class.
std::vector<Symbol> matches_of(const std::vector<int>& lengths, uint32_t seed) {
    std::vector<Symbol> out = literal_start(seed);
    std::mt19937 random(seed);
    for (int round = 0; round < 4; ++round)
        for (int length : lengths)
            for (int c = 0; c < LH5_POSITIONS; ++c) {
                int low = c == 0 ? 0 : 1 << (c - 1);
                int position = c == 0 ? 0 : low + static_cast<int>(random() % low);
                out.push_back(match(length, position + 1));
            }
    return out;
}

// Symbols of a real parse of text, as the encoder makes them.
std::vector<Symbol> parse_of(const Bytes& data) {
    MatchFinder finder(data.data(), data.size(), 64, 96);
    ChunkMatches found;
    found.begin = 0;
    finder.find(0, data.size(), found.offsets, found.matches);
    Costs costs;
    initial_costs(data.data(), data.size(), costs);
    ParseSpace space;
    std::vector<Symbol> symbols;
    optimal_parse(data.data(), 0, data.size(), found, costs, space, symbols);
    return symbols;
}

std::vector<int> every(int first, int last, int step) {
    std::vector<int> out;
    for (int v = first; v <= last; v += step)
        out.push_back(v);
    return out;
}

TEST(EncoderBlocks, TheEstimatedSizeOfABlockIsTheBitsWritten) {
    // Each case one block: a code of one symbol (sent with a count of 0),
    // zero runs of every kind between literal lengths (1, 2, 3-18, 19, 20
    // and more), lengths of 7 and more (sent with extra ones), the
    // pre-tree's skip after its third length of 0 to 3, no matches at all
    // and matches at every position class, and real parses.
    std::vector<Symbol> lone_literal(300, literal('x'));
    std::vector<Symbol> one_match = literal_start(1);
    one_match.push_back(match(17, 300));
    std::vector<Symbol> skewed = literals_at(every(30, 90, 3));
    skewed.insert(skewed.end(), 5000, literal('e'));
    struct {
        const char* name;
        std::vector<Symbol> symbols;
    } const cases[] = {
        {"one literal value", lone_literal},
        {"one match among literals", one_match},
        {"zero runs of 1 and 2", literals_at({0, 2, 5, 6, 9, 11})},
        {"zero runs of 3 to 35", literals_at({10, 14, 25, 44, 64, 100, 121})},
        {"a run of 251 zeros", matches_of({3, 4, 256}, 2)},
        {"lengths of 7 and more", literals_at(every(0, 255, 1))},
        {"one literal far more common", skewed},
        {"few literals", literals_at({0, 1, 2, 3, 4, 5, 6})},
        {"eight equal literals and a gap", literals_each({0, 1, 2, 3, 4, 5, 6, 8}, 10)},
        {"every literal once", literals_each(every(0, 255, 1), 1)},
        {"positions mostly near", near_matches(5)},
        {"every other literal", literals_at(every(0, 120, 2))},
        {"every position class", matches_of(every(3, 40, 1), 3)},
        {"long matches only", matches_of({200, 255, 256}, 4)},
        {"a parse of text", parse_of(english_text(60000, 31))},
        {"a parse of noise", parse_of(random_bytes(20000, 32))},
    };
    // Each under the Huffman codes and under the codes chosen for the
    // block's whole size: those with the literal/length lengths as they are
    // (0), searched near Huffman's (2) and anywhere (16). Those are never
    // larger than the Huffman codes.
    for (const auto& c : cases) {
        ASSERT_LE(c.symbols.size(), size_t{LH5_MAX_BLOCK}) << c.name;
        Stats stats = stats_of(c.symbols.data(), c.symbols.size());
        BlockPlan huffman;
        uint64_t huffman_bits = block_bits(stats, huffman);
        for (int window : {-1, 0, 2, LH5_MAX_CODE_BITS}) {
            BlockPlan plan;
            uint64_t estimated =
                window < 0 ? block_bits(stats, plan) : block_bits_cheapest(stats, window, plan);
            EXPECT_LE(estimated, huffman_bits) << c.name << ", window " << window;
            BitWriter writer;
            write_block(writer, c.symbols.data(), c.symbols.size(), plan);
            EXPECT_EQ(writer.bits(), estimated) << c.name << ", window " << window;
            // And the block is one the installer reads back.
            Bytes expected = unpack(c.symbols);
            Bytes packed = writer.finish(), out;
            std::string error;
            ASSERT_TRUE(lh5_decode(packed.data(), packed.size(), expected.size(), out, error))
                << c.name << ", window " << window << ": " << error;
            EXPECT_TRUE(out == expected) << c.name << ", window " << window;
        }
    }
}

TEST(EncoderBlocks, PolishedBlocksKeepTheirBytesAndNeverGrow) {
    // A chunk's blocks after the split rounds, then their boundaries moved,
    // each block's parse searched under moved prices (parsed again only
    // around a length's uses) and restarted, then the cuts between them
    // moved again: the symbols still stand for the same bytes, the blocks
    // are no larger, and the stream written from them decodes. Text and a
    // mix of text and noise (more blocks).
    Bytes mixed = english_text(12000, 41);
    Bytes noise = random_bytes(3000, 42);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    Bytes more = english_text(9000, 43);
    mixed.insert(mixed.end(), more.begin(), more.end());
    for (const Bytes& data : {english_text(30000, 40), mixed}) {
        MatchFinder finder(data.data(), data.size(), 64, 96);
        ChunkMatches found;
        found.begin = 0;
        finder.find(0, data.size(), found.offsets, found.matches);
        ChunkParse chunk{data.data(), found, 3, 1, true, {}, {}, {}, {}};
        Costs costs;
        initial_costs(data.data(), data.size(), costs);
        std::vector<Symbol> symbols;
        optimal_parse(data.data(), 0, data.size(), found, costs, chunk.space, symbols);
        std::vector<BlockRange> blocks = split_blocks(symbols, 512);
        uint64_t settled = settle_blocks(chunk, 0, symbols, blocks, {});
        move_boundaries(chunk, 0, symbols, blocks, 2);
        ASSERT_TRUE(unpack(symbols) == data);
        uint64_t moved = 0;
        for (const BlockRange& b : blocks)
            moved += block_bits(stats_of(symbols.data() + b.first, b.last - b.first), chunk.plan);
        EXPECT_LE(moved, settled);

        uint64_t polished = 0;
        size_t offset = 0;
        std::vector<Symbol> all, block;
        std::vector<BlockRange> polished_blocks;
        for (const BlockRange& b : blocks) {
            block.assign(symbols.begin() + static_cast<std::ptrdiff_t>(b.first),
                         symbols.begin() + static_cast<std::ptrdiff_t>(b.last));
            size_t length = 0;
            for (const Symbol& s : block)
                length += static_cast<size_t>(s.length());
            BlockPlan plan;
            uint64_t before = block_bits_cheapest(stats_of(block.data(), block.size()), 2, plan);
            uint64_t after = polish_block(chunk, offset, block, 2, true, 3);
            EXPECT_LE(after, before);
            EXPECT_EQ(block_bits_cheapest(stats_of(block.data(), block.size()), 2, plan), after);
            polished += after;
            polished_blocks.push_back({all.size(), all.size() + block.size()});
            all.insert(all.end(), block.begin(), block.end());
            offset += length;
        }
        EXPECT_TRUE(unpack(all) == data);
        recut_boundaries(all, polished_blocks, 2);
        ASSERT_EQ(polished_blocks.size(), blocks.size());
        BitWriter writer;
        uint64_t recut = 0;
        for (size_t k = 0; k < polished_blocks.size(); ++k) {
            const BlockRange& b = polished_blocks[k];
            EXPECT_EQ(b.first, k == 0 ? 0 : polished_blocks[k - 1].last);
            ASSERT_LT(b.first, b.last);
            BlockPlan plan;
            recut += block_bits_cheapest(stats_of(all.data() + b.first, b.last - b.first), 2, plan);
            write_block(writer, all.data() + b.first, b.last - b.first, plan);
        }
        EXPECT_EQ(polished_blocks.back().last, all.size());
        EXPECT_LE(recut, polished);
        EXPECT_EQ(writer.bits(), recut);
        Bytes packed = writer.finish(), out;
        std::string error;
        ASSERT_TRUE(lh5_decode(packed.data(), packed.size(), data.size(), out, error)) << error;
        EXPECT_TRUE(out == data);
    }
}

TEST(EncoderBlocks, TheDemoStaysInFewBlocks) {
    // Every block costs the installer a code table built in real mode (about
    // 18,700 instructions, as long as a kilobyte of symbols takes), and the
    // splitter charges for it: the demo's twelve files pack into about 1,150
    // blocks at the default level. Without the charge they take over 2,200.
    uint64_t blocks = 0, packed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DEMO_DIR "/game")) {
        Bytes data = read_bytes(entry.path());
        uint64_t file_blocks = 0;
        packed += lh5_encode(data.data(), data.size(), LEVEL_FAST, &file_blocks).size();
        blocks += file_blocks;
    }
    EXPECT_LE(blocks, 1250u);
    EXPECT_LE(packed, 2400000u);
}

} // namespace
