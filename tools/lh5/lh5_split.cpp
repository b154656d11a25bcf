#include "lh5_internal.h"

#include <algorithm>
#include <cmath>

namespace pack::lh5 {

namespace {

// What a block header costs the installer, in packed bits it is worth: every
// block makes the decoder build its code tables, about 18,000 instructions
// in real mode, as long as decoding a kilobyte takes. Measured on the demo
// (make bench-dos): 300 bits take 1,511 blocks down to 1,058 for 0.5 % more
// bytes and the DOS install from 9.72 s to 9.34 s; GPL-2 keeps its 6,736
// bytes up to about 350.
const uint64_t BLOCK_COST_BITS = 300;

double c_log_c(uint32_t c) {
    static const std::vector<float> table = [] {
        std::vector<float> t(1 << 16);
        for (size_t i = 1; i < t.size(); ++i)
            t[i] = static_cast<float>(static_cast<double>(i) * std::log2(static_cast<double>(i)));
        return t;
    }();
    return c < table.size() ? table[c] : c * std::log2(static_cast<double>(c));
}

class BlockSplitter {
  public:
    BlockSplitter(const std::vector<Symbol>& symbols, int marks,
                  const std::vector<BlockRange>* keep)
        : symbols_(symbols) {
        size_t n = symbols.size();
        step_ = std::max<size_t>(256, n / static_cast<size_t>(marks));
        for (size_t at = 0; at < n; at += step_)
            marks_.push_back(at);
        marks_.push_back(n);
        if (keep) {
            for (const BlockRange& b : *keep)
                marks_.push_back(b.first);
            std::sort(marks_.begin(), marks_.end());
            marks_.erase(std::unique(marks_.begin(), marks_.end()), marks_.end());
        }
        prefix_.resize(marks_.size());
        Stats running;
        for (size_t m = 0; m < marks_.size(); ++m) {
            if (m > 0)
                for (size_t i = marks_[m - 1]; i < marks_[m]; ++i)
                    running.add(symbols[i]);
            prefix_[m] = running;
        }
    }

    std::vector<BlockRange> split() {
        std::vector<MarkRange> ranges;
        split_range(0, marks_.size() - 1, ranges);
        merge_cheap_splits(ranges);
        std::vector<BlockRange> blocks;
        for (const MarkRange& r : ranges)
            blocks.push_back({marks_[r.first], marks_[r.last]});
        return blocks;
    }

  private:
    struct MarkRange {
        size_t first, last; // indices into marks_
    };

    // A split that saves fewer than BLOCK_COST_BITS is taken back: after the
    // split, neighbours merge, the cheapest merge first, while a merge costs
    // less than that. (Refusing such splits on the way down would also lose
    // the good splits below them.)
    void merge_cheap_splits(std::vector<MarkRange>& ranges) {
        // bits[i]: block i alone; joined[i]: blocks i and i + 1 as one.
        std::vector<uint64_t> bits, joined;
        auto join_cost = [&](size_t i) {
            if (marks_[ranges[i + 1].last] - marks_[ranges[i].first] > LH5_MAX_BLOCK)
                return UINT64_MAX;
            return cost(ranges[i].first, ranges[i + 1].last);
        };
        for (const MarkRange& r : ranges)
            bits.push_back(cost(r.first, r.last));
        for (size_t i = 0; i + 1 < ranges.size(); ++i)
            joined.push_back(join_cost(i));
        for (;;) {
            size_t best = SIZE_MAX;
            uint64_t best_delta = BLOCK_COST_BITS;
            for (size_t i = 0; i < joined.size(); ++i) {
                if (joined[i] == UINT64_MAX)
                    continue;
                uint64_t apart = bits[i] + bits[i + 1];
                uint64_t delta = joined[i] > apart ? joined[i] - apart : 0;
                if (delta < best_delta) {
                    best_delta = delta;
                    best = i;
                }
            }
            if (best == SIZE_MAX)
                return;
            ranges[best].last = ranges[best + 1].last;
            bits[best] = joined[best];
            ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(best) + 1);
            bits.erase(bits.begin() + static_cast<std::ptrdiff_t>(best) + 1);
            joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(best));
            if (best < joined.size())
                joined[best] = join_cost(best);
            if (best > 0)
                joined[best - 1] = join_cost(best - 1);
        }
    }

    Stats range(size_t a, size_t b) const {
        Stats s;
        const Stats& hi = prefix_[b];
        const Stats& lo = prefix_[a];
        for (int i = 0; i < LH5_SYMBOLS; ++i)
            s.code[i] = hi.code[i] - lo.code[i];
        for (int i = 0; i < LH5_POSITIONS; ++i)
            s.position[i] = hi.position[i] - lo.position[i];
        s.extra_bits = hi.extra_bits - lo.extra_bits;
        s.symbols = hi.symbols - lo.symbols;
        return s;
    }
    // The exact size of [a, b) as one block.
    uint64_t cost(size_t a, size_t b) { return block_bits(range(a, b), plan_); }
    // An estimate for finding where to split: the entropy of the counts and
    // a few bits per code length sent.
    double estimate(size_t a, size_t b) const {
        const Stats& hi = prefix_[b];
        const Stats& lo = prefix_[a];
        double bits = static_cast<double>(hi.extra_bits - lo.extra_bits);
        auto part = [&](const uint32_t* h, const uint32_t* l, int n) {
            uint32_t total = 0, used = 0;
            for (int i = 0; i < n; ++i) {
                uint32_t c = h[i] - l[i];
                if (c) {
                    bits -= c_log_c(c);
                    total += c;
                    ++used;
                }
            }
            bits += c_log_c(total) + 4.0 * used;
        };
        part(hi.code, lo.code, LH5_SYMBOLS);
        part(hi.position, lo.position, LH5_POSITIONS);
        return bits;
    }
    void split_range(size_t a, size_t b, std::vector<MarkRange>& blocks) {
        bool too_long = marks_[b] - marks_[a] > LH5_MAX_BLOCK;
        double best = 1e300;
        size_t best_mark = 0;
        // A split forced by the block's length stays near the middle: where
        // nothing changes the estimate favours peeling off one small block
        // after the other.
        size_t from = too_long ? a + (b - a) / 4 : a + 1;
        size_t to = too_long ? b - (b - a) / 4 : b;
        for (size_t m = std::max(from, a + 1); m < to; ++m) {
            double c = estimate(a, m) + estimate(m, b);
            if (c < best) {
                best = c;
                best_mark = m;
            }
        }
        if (best_mark && (too_long || cost(a, best_mark) + cost(best_mark, b) < cost(a, b))) {
            split_range(a, best_mark, blocks);
            split_range(best_mark, b, blocks);
        } else
            blocks.push_back({a, b});
    }

    const std::vector<Symbol>& symbols_;
    size_t step_;
    std::vector<size_t> marks_;
    std::vector<Stats> prefix_;
    BlockPlan plan_;
};

} // namespace

std::vector<BlockRange> split_blocks(const std::vector<Symbol>& symbols, int marks,
                                     const std::vector<BlockRange>* keep) {
    return BlockSplitter(symbols, marks, keep).split();
}

// The size of a parse cut into blocks, as it would be written.
uint64_t parse_bits(const std::vector<Symbol>& symbols, int marks, BlockPlan& plan) {
    uint64_t bits = 0;
    for (const BlockRange& block : split_blocks(symbols, marks))
        bits += block_bits(stats_of(symbols.data() + block.first, block.last - block.first), plan);
    return bits;
}

} // namespace pack::lh5
