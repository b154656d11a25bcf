#include "lh5_internal.h"

#include <algorithm>
#include <cmath>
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

    // The descent ends where no parse under the code it has reached makes
    // the block smaller, often beside a smaller block that a parse under
    // other prices would lead to. So the block is parsed again under its
    // code's prices moved one way at a time, and each parse that comes out
    // smaller descends in turn and is kept: the literals cheaper by a half,
    // one and two bits (the descent tends to stay with too many matches:
    // GPL-2 66 bits smaller, 4 KB slices of binary data 0.6 %), then each
    // match length used at most LENGTH_USES times, the shortest first,
    // dearer by four bits (where a length is not the best choice by much,
    // the parse learns to do without it, and the block without its code).
    // A length's parse changes only around its uses: only there is the
    // block parsed again.
    void search(Candidate& best) {
        for (uint32_t cheaper : LITERALS_CHEAPER) {
            prices_of(best);
            for (int s = 0; s < LH5_LITERALS; ++s)
                if (costs_.code[s] > COST_UNIT / 2)
                    costs_.code[s] -= std::min(cheaper, costs_.code[s] - COST_UNIT / 2);
            Candidate c;
            parse(c.symbols);
            keep_if_smaller(best, c, true);
        }
        for (int s = LH5_LITERALS; s < LH5_SYMBOLS; ++s) {
            if (best.stats.code[s] == 0 || best.stats.code[s] > LENGTH_USES)
                continue;
            prices_of(best);
            costs_.code[s] += LENGTH_DEARER;
            Candidate c;
            parse_around(best.symbols, static_cast<uint16_t>(s), c.symbols);
            keep_if_smaller(best, c, false);
        }
    }

  private:
    // Statistics passes of a restart, whole-bit passes of a descent, and
    // how far a restart shakes the costs.
    static constexpr int STATISTICS_PASSES = 4;
    static constexpr int WHOLE_BIT_PASSES = 3;
    static constexpr double SHAKE = 0.15;
    // The search's moves, in sixteenths of a bit; the bytes around a
    // length's use that are parsed again.
    static constexpr uint32_t LITERALS_CHEAPER[] = {8, 16, 32};
    static constexpr uint32_t LENGTH_DEARER = 4 * COST_UNIT;
    // Lengths used more often gained little after the literals' moves (the
    // 4 KB slices 0.03 %, GPL-2 nothing) for a third of the search's time.
    static constexpr uint32_t LENGTH_USES = 16;
    static constexpr size_t AROUND_BYTES = 64;

    // costs_ from the whole bits of c's cheapest code.
    void prices_of(const Candidate& c) {
        BlockPlan plan;
        block_bits_cheapest(c.stats, window_, plan);
        costs_from_plan(plan, costs_);
    }
    // c, a parse of the block, descended and made best when it is then
    // smaller than best; unless always, only one already smaller descends
    // (the lengths' parses are many, and those that do not gain at once
    // seldom gain after).
    void keep_if_smaller(Candidate& best, Candidate& c, bool always) {
        if (c.symbols.size() > LH5_MAX_BLOCK)
            return;
        c.stats = stats_of(c.symbols.data(), c.symbols.size());
        BlockPlan plan;
        c.bits = block_bits_cheapest(c.stats, window_, plan);
        if (!always && c.bits >= best.bits)
            return;
        descend(c);
        if (c.bits < best.bits)
            best = std::move(c);
    }
    // The block parsed under costs_ again only within AROUND_BYTES of the
    // uses of code in base, into out; the rest as in base. (A whole parse
    // where that is most of the block.)
    void parse_around(const std::vector<Symbol>& base, uint16_t code, std::vector<Symbol>& out) {
        start_.resize(base.size() + 1);
        size_t at = 0;
        for (size_t i = 0; i < base.size(); ++i) {
            start_[i] = at;
            at += static_cast<size_t>(base[i].length());
        }
        start_[base.size()] = at;
        // Symbol ranges [first, last) to parse again, merged where they meet.
        ranges_.clear();
        size_t again = 0;
        for (size_t i = 0; i < base.size(); ++i) {
            if (base[i].code != code)
                continue;
            size_t from = start_[i] > AROUND_BYTES ? start_[i] - AROUND_BYTES : 0;
            size_t to = std::min(start_[i + 1] + AROUND_BYTES, at);
            size_t first =
                static_cast<size_t>(std::upper_bound(start_.begin(), start_.end(), from) -
                                    start_.begin()) -
                1;
            size_t last = static_cast<size_t>(std::lower_bound(start_.begin(), start_.end(), to) -
                                              start_.begin());
            if (!ranges_.empty() && first <= ranges_.back().last)
                ranges_.back().last = std::max(ranges_.back().last, last);
            else
                ranges_.push_back({first, last});
        }
        for (const BlockRange& r : ranges_)
            again += start_[r.last] - start_[r.first];
        out.clear();
        if (2 * again > at) {
            parse(out);
            return;
        }
        size_t kept = 0;
        for (const BlockRange& r : ranges_) {
            out.insert(out.end(), base.begin() + static_cast<std::ptrdiff_t>(kept),
                       base.begin() + static_cast<std::ptrdiff_t>(r.first));
            optimal_parse(chunk_.data, offset_ + start_[r.first], offset_ + start_[r.last],
                          chunk_.found, costs_, space_, out);
            kept = r.last;
        }
        out.insert(out.end(), base.begin() + static_cast<std::ptrdiff_t>(kept), base.end());
    }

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
    std::vector<size_t> start_;
    std::vector<BlockRange> ranges_;
};

} // namespace

uint64_t polish_block(ChunkParse& chunk, size_t offset, std::vector<Symbol>& symbols, int window,
                      bool search, int restarts) {
    BlockPolish polish(chunk, offset, bytes_of(symbols.data(), symbols.size()), window);
    Candidate best;
    best.symbols = symbols;
    best.stats = stats_of(symbols.data(), symbols.size());
    BlockPlan plan;
    best.bits = block_bits_cheapest(best.stats, window, plan);
    polish.descend(best);
    if (search)
        polish.search(best);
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

// How far the polished blocks' cuts move, in symbols, and how many of those
// cuts are weighed exactly.
constexpr size_t RECUT_SYMBOLS = 256;
constexpr size_t RECUT_TRIED = 2;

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

namespace {

// A block's size as the splitter estimates it (the entropy of its counts
// and a few bits per symbol in use), kept as symbols come and go.
class RunningEstimate {
  public:
    explicit RunningEstimate(const Stats& stats) : extra_(static_cast<int64_t>(stats.extra_bits)) {
        code_.set(stats.code, LH5_SYMBOLS);
        position_.set(stats.position, LH5_POSITIONS);
    }
    void add(const Symbol& s, int sign) {
        count(code_, s.code, sign);
        if (s.code >= LH5_LITERALS) {
            int c = position_class(s.position);
            count(position_, c, sign);
            extra_ += sign * (c > 1 ? c - 1 : 0);
        }
    }
    double bits() const { return static_cast<double>(extra_) + code_.bits() + position_.bits(); }

  private:
    struct Counts {
        uint32_t n[LH5_SYMBOLS] = {};
        uint32_t total = 0;
        int used = 0;
        double sum_c_log_c = 0;
        double bits() const { return c_log_c(total) - sum_c_log_c + 4.0 * used; }
        void set(const uint32_t* counts, int symbols) {
            for (int s = 0; s < symbols; ++s) {
                n[s] = counts[s];
                total += counts[s];
                used += counts[s] > 0;
                sum_c_log_c += c_log_c(counts[s]);
            }
        }
    };
    static double c_log_c(uint32_t c) { return c ? c * std::log2(static_cast<double>(c)) : 0.0; }
    static void count(Counts& counts, int symbol, int sign) {
        uint32_t& c = counts.n[symbol];
        counts.sum_c_log_c -= c_log_c(c);
        counts.used -= c > 0;
        c += static_cast<uint32_t>(sign);
        counts.total += static_cast<uint32_t>(sign);
        counts.sum_c_log_c += c_log_c(c);
        counts.used += c > 0;
    }
    Counts code_, position_;
    int64_t extra_ = 0;
};

} // namespace

void recut_boundaries(const std::vector<Symbol>& symbols, std::vector<BlockRange>& blocks,
                      int window) {
    BlockPlan plan;
    auto exact = [&](size_t first, size_t last) {
        return block_bits_cheapest(stats_of(symbols.data() + first, last - first), window, plan);
    };
    std::vector<std::pair<double, size_t>> cuts;
    for (size_t j = 0; j + 1 < blocks.size(); ++j) {
        BlockRange& a = blocks[j];
        BlockRange& b = blocks[j + 1];
        // Every cut up to RECUT_SYMBOLS either way, by the estimate.
        cuts.clear();
        Stats left_stats = stats_of(symbols.data() + a.first, a.last - a.first);
        Stats right_stats = stats_of(symbols.data() + b.first, b.last - b.first);
        for (int way : {-1, 1}) {
            RunningEstimate left(left_stats), right(right_stats);
            size_t cut = a.last;
            for (size_t k = 0; k < RECUT_SYMBOLS; ++k) {
                if (way < 0) {
                    if (cut <= a.first + 1)
                        break;
                    --cut;
                    left.add(symbols[cut], -1);
                    right.add(symbols[cut], 1);
                } else {
                    if (cut + 1 >= b.last)
                        break;
                    left.add(symbols[cut], 1);
                    right.add(symbols[cut], -1);
                    ++cut;
                }
                if (cut - a.first <= LH5_MAX_BLOCK && b.last - cut <= LH5_MAX_BLOCK)
                    cuts.push_back({left.bits() + right.bits(), cut});
            }
        }
        // The few the estimate likes best, by their exact sizes.
        std::sort(cuts.begin(), cuts.end());
        uint64_t best = exact(a.first, a.last) + exact(b.first, b.last);
        size_t best_cut = a.last;
        for (size_t k = 0; k < cuts.size() && k < RECUT_TRIED; ++k) {
            size_t cut = cuts[k].second;
            uint64_t bits = exact(a.first, cut) + exact(cut, b.last);
            if (bits < best) {
                best = bits;
                best_cut = cut;
            }
        }
        a.last = b.first = best_cut;
    }
}

} // namespace pack::lh5
