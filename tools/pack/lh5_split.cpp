/*
 * Cuts a sequence of symbols into blocks that are cheaper to send apart than together. The
 * constructor takes running counts at evenly spaced marks, so the statistics between two marks
 * come from one subtraction instead of another pass over the symbols. A recursive search then
 * tries the inner marks of a range with an entropy estimate and lets the exact block size decide
 * whether the best cut pays. Blocks come out in input order and join without gaps, which
 * parse_bits relies on to price a whole parse.
 */
#include "lh5_internal.h"

#include <algorithm>
#include <cmath>

namespace pack::lh5 {

namespace {

double c_log_c(uint32_t c) {
    // Built on the first call. Entry 0 keeps the vector's zero, so a count of 0 never reaches
    // log2.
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
    BlockSplitter(const std::vector<Symbol>& symbols, int marks) : symbols_(symbols) {
        size_t n = symbols.size();
        // marks must be positive, as it divides. Short input gets fewer marks, at least 256
        // symbols apart: 10000 symbols and 100 marks give a step of 256, not 100.
        step_ = std::max<size_t>(256, n / static_cast<size_t>(marks));
        for (size_t at = 0; at < n; at += step_)
            marks_.push_back(at);
        marks_.push_back(n);
        prefix_.resize(marks_.size());
        Stats running;
        // prefix_[m] holds the counts of the symbols before marks_[m]. The running total carries
        // over, so each symbol is added once.
        for (size_t m = 0; m < marks_.size(); ++m) {
            if (m > 0)
                for (size_t i = marks_[m - 1]; i < marks_[m]; ++i)
                    running.add(symbols[i]);
            prefix_[m] = running;
        }
    }

    std::vector<BlockRange> split() {
        std::vector<BlockRange> blocks;
        split_range(0, marks_.size() - 1, blocks);
        return blocks;
    }

  private:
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
            // The entropy in bits is N log2 N less the sum of c log2 c: counts of 3 and 1 give 8 -
            // 4.75 = 3.25 bits, and two used symbols add 8 more.
            bits += c_log_c(total) + 4.0 * used;
        };
        part(hi.code, lo.code, LH5_SYMBOLS);
        part(hi.position, lo.position, LH5_POSITIONS);
        return bits;
    }
    // a and b are indexes into marks_, not symbol positions. A chosen mark lies strictly between
    // them, so each call gets a shorter range and the recursion ends. The left half goes first to
    // keep the blocks in order.
    void split_range(size_t a, size_t b, std::vector<BlockRange>& blocks) {
        bool too_long = marks_[b] - marks_[a] > LH5_MAX_BLOCK;
        double best = 1e300;
        size_t best_mark = 0;
        // A split forced by the block's length stays near the middle: where
        // nothing changes the estimate favours peeling off one small block
        // after the other.
        size_t from = too_long ? a + (b - a) / 4 : a + 1;
        size_t to = too_long ? b - (b - a) / 4 : b;
        // For fewer than four steps the quarter rounds to 0; the max keeps m off a, which would
        // make an empty left block.
        for (size_t m = std::max(from, a + 1); m < to; ++m) {
            double c = estimate(a, m) + estimate(m, b);
            if (c < best) {
                best = c;
                best_mark = m;
            }
        }
        // A best_mark of 0 means no inner mark was tried, since the smallest candidate is 1. The
        // exact sizes are worked out for the winning mark alone, and a tie keeps the range whole.
        if (best_mark && (too_long || cost(a, best_mark) + cost(best_mark, b) < cost(a, b))) {
            split_range(a, best_mark, blocks);
            split_range(best_mark, b, blocks);
        } else
            blocks.push_back({marks_[a], marks_[b]});
    }

    const std::vector<Symbol>& symbols_;
    size_t step_;
    std::vector<size_t> marks_;
    std::vector<Stats> prefix_;
    BlockPlan plan_;
};

} // namespace

std::vector<BlockRange> split_blocks(const std::vector<Symbol>& symbols, int marks) {
    return BlockSplitter(symbols, marks).split();
}

// The size of a parse cut into blocks, as it would be written.
uint64_t parse_bits(const std::vector<Symbol>& symbols, int marks, BlockPlan& plan) {
    uint64_t bits = 0;
    for (const BlockRange& block : split_blocks(symbols, marks))
        bits += block_bits(stats_of(symbols.data() + block.first, block.last - block.first), plan);
    return bits;
}

} // namespace pack::lh5
