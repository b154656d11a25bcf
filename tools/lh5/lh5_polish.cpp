#include "lh5_internal.h"

#include <algorithm>
#include <random>

namespace pack::lh5 {

namespace {

size_t bytes_of(const Symbol* symbols, size_t count) {
    size_t length = 0;
    for (size_t i = 0; i < count; ++i)
        length += static_cast<size_t>(symbols[i].length());
    return length;
}

// One parse of a block's bytes and what it costs written at its cheapest.
struct Candidate {
    std::vector<Symbol> symbols;
    Stats stats;
    uint64_t bits = UINT64_MAX;
};

class BlockPolish {
  public:
    BlockPolish(ChunkParse& chunk, size_t offset, size_t length, int window)
        : chunk_(chunk), offset_(offset), length_(length), window_(window) {}

    // Parses under the whole bits of the candidate's cheapest code while
    // they make it smaller.
    void descend(Candidate& c) {
        BlockPlan plan;
        block_bits_cheapest(c.stats, window_, plan);
        for (int pass = 0; pass < WHOLE_BIT_PASSES; ++pass) {
            costs_from_plan(plan, costs_);
            BlockPlan trial_plan;
            if (!try_parse(c, trial_plan))
                return;
            plan = trial_plan;
        }
    }

    // A candidate from the statistics shaken: each symbol's cost scaled by
    // a random factor near 1, then parses under the statistics of the last
    // while they gain, then descend.
    Candidate restart(const Stats& stats, std::mt19937& random) {
        costs_from_stats(stats, costs_);
        std::uniform_real_distribution<double> shake(1 - SHAKE, 1 + SHAKE);
        for (uint32_t& cost : costs_.code)
            cost = static_cast<uint32_t>(cost * shake(random));
        for (uint32_t& cost : costs_.position)
            cost = static_cast<uint32_t>(cost * shake(random));
        Candidate c;
        parse(c.symbols);
        if (c.symbols.size() > LH5_MAX_BLOCK)
            return c;
        c.stats = stats_of(c.symbols.data(), c.symbols.size());
        BlockPlan plan;
        c.bits = block_bits_cheapest(c.stats, window_, plan);
        for (int pass = 0; pass < STATISTICS_PASSES; ++pass) {
            costs_from_stats(c.stats, costs_);
            if (!try_parse(c, plan))
                break;
        }
        descend(c);
        return c;
    }

  private:
    // Statistics passes of a restart, whole-bit passes of a descent, and
    // how far a restart shakes the costs.
    static constexpr int STATISTICS_PASSES = 4;
    static constexpr int WHOLE_BIT_PASSES = 3;
    static constexpr double SHAKE = 0.15;

    void parse(std::vector<Symbol>& out) {
        out.clear();
        optimal_parse(chunk_.data, offset_, offset_ + length_, chunk_.found, costs_, space_, out);
    }
    // A parse under costs_, kept in c when it makes c smaller.
    bool try_parse(Candidate& c, BlockPlan& plan) {
        parse(trial_);
        if (trial_.size() > LH5_MAX_BLOCK)
            return false;
        Stats stats = stats_of(trial_.data(), trial_.size());
        uint64_t bits = block_bits_cheapest(stats, window_, plan);
        if (bits >= c.bits)
            return false;
        c.bits = bits;
        c.stats = stats;
        c.symbols.swap(trial_);
        return true;
    }

    ChunkParse& chunk_;
    size_t offset_, length_;
    int window_;
    Costs costs_;
    ParseSpace space_;
    std::vector<Symbol> trial_;
};

} // namespace

uint64_t polish_block(ChunkParse& chunk, size_t offset, std::vector<Symbol>& symbols, int window,
                      int restarts) {
    BlockPolish polish(chunk, offset, bytes_of(symbols.data(), symbols.size()), window);
    Candidate best;
    best.symbols = symbols;
    best.stats = stats_of(symbols.data(), symbols.size());
    BlockPlan plan;
    best.bits = block_bits_cheapest(best.stats, window, plan);
    polish.descend(best);
    // Each restart shakes the best statistics so far. A fixed seed: the
    // same data packs to the same stream.
    std::mt19937 random(12345);
    for (int r = 0; r < restarts; ++r) {
        Candidate c = polish.restart(best.stats, random);
        if (c.bits < best.bits)
            best = std::move(c);
    }
    symbols.swap(best.symbols);
    return best.bits;
}

// How much larger two blocks may be, their symbols cut elsewhere and not
// yet parsed again, for the cut to be tried with the parses: settling two
// blocks again seldom gains more. Trying every cut took half the time of
// GPL-2; with the margin GPL-2 and the demo pack as before and a thousand
// files of 4 KB 6 bytes smaller (64 bits: 21 bytes larger).
constexpr uint64_t UNSETTLED_MARGIN_BITS = 128;

void move_boundaries(ChunkParse& chunk, size_t begin, std::vector<Symbol>& symbols,
                     std::vector<BlockRange>& blocks, int rounds) {
    std::vector<uint64_t> bits;
    for (const BlockRange& b : blocks)
        bits.push_back(
            block_bits(stats_of(symbols.data() + b.first, b.last - b.first), chunk.plan));
    std::vector<Symbol> left, right, moved;
    for (int round = 0; round < rounds; ++round) {
        bool any = false;
        size_t offset = begin; // of block j
        for (size_t j = 0; j + 1 < blocks.size(); ++j) {
            for (int shift :
                 {-256, -128, -64, -32, -16, -8, -4, -2, -1, 1, 2, 4, 8, 16, 32, 64, 128, 256}) {
                BlockRange& a = blocks[j];
                BlockRange& b = blocks[j + 1];
                auto cut = static_cast<std::ptrdiff_t>(a.last) + shift;
                if (cut <= static_cast<std::ptrdiff_t>(a.first) ||
                    cut >= static_cast<std::ptrdiff_t>(b.last))
                    continue;
                auto first = symbols.begin();
                left.assign(first + static_cast<std::ptrdiff_t>(a.first), first + cut);
                right.assign(first + cut, first + static_cast<std::ptrdiff_t>(b.last));
                // Only a cut that is nearly as small before the two blocks
                // are parsed again is worth the parses.
                if (block_bits(stats_of(left.data(), left.size()), chunk.plan) +
                        block_bits(stats_of(right.data(), right.size()), chunk.plan) >=
                    bits[j] + bits[j + 1] + UNSETTLED_MARGIN_BITS)
                    continue;
                size_t right_offset = offset + bytes_of(left.data(), left.size());
                uint64_t left_bits = settle_block(chunk, offset, left);
                uint64_t right_bits = settle_block(chunk, right_offset, right);
                if (left_bits + right_bits >= bits[j] + bits[j + 1] ||
                    left.size() > LH5_MAX_BLOCK || right.size() > LH5_MAX_BLOCK)
                    continue;
                // The two blocks' symbols replaced, the later blocks' ranges
                // moved by the difference in their count.
                moved.assign(first, first + static_cast<std::ptrdiff_t>(a.first));
                moved.insert(moved.end(), left.begin(), left.end());
                moved.insert(moved.end(), right.begin(), right.end());
                moved.insert(moved.end(), first + static_cast<std::ptrdiff_t>(b.last),
                             symbols.end());
                size_t old_last = b.last;
                a.last = a.first + left.size();
                b.first = a.last;
                b.last = b.first + right.size();
                for (size_t k = j + 2; k < blocks.size(); ++k) {
                    blocks[k].first = blocks[k].first - old_last + b.last;
                    blocks[k].last = blocks[k].last - old_last + b.last;
                }
                symbols.swap(moved);
                bits[j] = left_bits;
                bits[j + 1] = right_bits;
                any = true;
            }
            offset += bytes_of(symbols.data() + blocks[j].first, blocks[j].last - blocks[j].first);
        }
        if (!any)
            break;
    }
}

} // namespace pack::lh5
