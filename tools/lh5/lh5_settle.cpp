#include "lh5_internal.h"

#include <algorithm>

namespace pack::lh5 {

namespace {

size_t bytes_of(const std::vector<Symbol>& symbols) {
    size_t length = 0;
    for (const Symbol& s : symbols)
        length += static_cast<size_t>(s.length());
    return length;
}

} // namespace

uint64_t settle_block(ChunkParse& chunk, size_t offset, std::vector<Symbol>& symbols) {
    Stats stats = stats_of(symbols.data(), symbols.size());
    uint64_t bits = block_bits(stats, chunk.plan);
    size_t length = bytes_of(symbols);
    // A parse under chunk.costs, kept when it makes the block smaller: what
    // it gained.
    auto reparse = [&]() -> uint64_t {
        chunk.trial.clear();
        optimal_parse(chunk.data, offset, offset + length, chunk.found, chunk.costs, chunk.space,
                      chunk.trial);
        if (chunk.trial.size() > LH5_MAX_BLOCK)
            return 0;
        Stats trial_stats = stats_of(chunk.trial.data(), chunk.trial.size());
        uint64_t trial_bits = block_bits(trial_stats, chunk.plan);
        if (trial_bits >= bits)
            return 0;
        uint64_t gain = bits - trial_bits;
        bits = trial_bits;
        stats = trial_stats;
        symbols.swap(chunk.trial);
        return gain;
    };
    // Under costs from the last parse's statistics; a pass that gains less
    // than a thousandth is the last.
    bool settled = false;
    for (int pass = 0; pass < chunk.block_passes && !settled; ++pass) {
        costs_from_stats(stats, chunk.costs);
        uint64_t gain = reparse();
        settled = gain == 0 || gain * 1000 < bits + gain;
    }
    if (settled && !chunk.whole_bits_when_settled)
        return bits;
    // Then under the whole bits of the last parse's code: a parse under
    // those is never dearer under that code, and its own code is cheaper
    // still, where the fractional costs settle beside the code's optimum.
    for (int pass = 0; pass < chunk.whole_bit_passes; ++pass) {
        block_bits(stats, chunk.plan);
        costs_from_plan(chunk.plan, chunk.costs);
        if (reparse() == 0)
            break;
    }
    return bits;
}

uint64_t settle_blocks(ChunkParse& chunk, size_t begin, std::vector<Symbol>& symbols,
                       std::vector<BlockRange>& blocks, const std::vector<BlockRange>& settled) {
    std::vector<Symbol> out, block;
    std::vector<BlockRange> ranges;
    uint64_t total = 0;
    size_t offset = begin;
    auto was_settled = [&](const BlockRange& b) {
        auto at = std::lower_bound(
            settled.begin(), settled.end(), b,
            [](const BlockRange& x, const BlockRange& y) { return x.first < y.first; });
        return at != settled.end() && at->first == b.first && at->last == b.last;
    };
    for (const BlockRange& range : blocks) {
        block.assign(symbols.begin() + static_cast<std::ptrdiff_t>(range.first),
                     symbols.begin() + static_cast<std::ptrdiff_t>(range.last));
        size_t length = bytes_of(block);
        total += was_settled(range) ? block_bits(stats_of(block.data(), block.size()), chunk.plan)
                                    : settle_block(chunk, offset, block);
        ranges.push_back({out.size(), out.size() + block.size()});
        out.insert(out.end(), block.begin(), block.end());
        offset += length;
    }
    symbols.swap(out);
    blocks.swap(ranges);
    return total;
}

} // namespace pack::lh5
