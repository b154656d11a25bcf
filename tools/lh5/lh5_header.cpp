// The cheapest header for a block: code lengths chosen for the whole
// block's size (the symbols' bits and the bits that send the lengths), not
// only for the symbols' bits as a Huffman code is.
#include "huffman.h"
#include "lh5_internal.h"

#include <algorithm>

namespace pack::lh5 {

namespace {

constexpr uint64_t NEVER = UINT64_MAX / 4;
// The most literal/length symbols in use whose lengths are searched.
constexpr int LENGTH_SEARCH_SYMBOLS = 200;

// Bits that send a length of an aux code (pre-tree or position code).
uint64_t aux_length_cost(int length) {
    return length < 7 ? 3 : static_cast<uint64_t>(length - 3);
}

// Lengths for the symbols with a nonzero frequency that make the cheapest
// complete code, each use of a symbol costing its length and each symbol
// the price of its length once (price[l], NEVER where length l is not to
// be used); 0 for the others. False when no complete code has a price.
// The lengths follow the frequencies (a more frequent symbol never has the
// longer code), so the search places the symbols from the most frequent
// down: at each level of the code tree either the next symbol takes one of
// the free nodes, or every free node splits into two one level below. A
// code is complete when the last symbol takes the last free node.
bool cheapest_lengths(const uint32_t* freq, int symbols, const uint64_t* price, int window,
                      uint8_t* length) {
    int order[LH5_SYMBOLS];
    int n = 0;
    for (int s = 0; s < symbols; ++s) {
        length[s] = 0;
        if (freq[s])
            order[n++] = s;
    }
    std::stable_sort(order, order + n, [&](int a, int b) { return freq[a] > freq[b]; });
    if (n < 2)
        return false;
    // The Huffman code's lengths in the same order: the search looks only
    // this far from them.
    uint8_t huffman[LH5_SYMBOLS];
    build_code_lengths(freq, symbols, LH5_MAX_CODE_BITS, huffman);
    uint8_t near[LH5_SYMBOLS];
    for (int i = 0; i < n; ++i)
        near[i] = huffman[order[i]];
    std::sort(near, near + n);
    auto lowest = [&](int i) { return std::max(1, near[i] - window); };
    auto highest = [&](int i) { return std::min<int>(LH5_MAX_CODE_BITS, near[i] + window); };
    // best(i, l, a): the cheapest way to place symbols i.. at levels l and
    // below with a free nodes at level l (a <= n - i, else some node would
    // stay free). Computed from the last symbol back, one symbol's row at a
    // time; only the choices are kept for all of them.
    const uint32_t never = 1u << 30;
    const int levels = LH5_MAX_CODE_BITS;
    const size_t row = static_cast<size_t>(levels + 2) * static_cast<size_t>(n + 1);
    thread_local std::vector<uint32_t> next_row, this_row;
    thread_local std::vector<uint8_t> place;
    next_row.assign(row, never);
    this_row.assign(row, never);
    place.resize(static_cast<size_t>(n) * row);
    auto at = [&](int l, int a) {
        return static_cast<size_t>(l) * static_cast<size_t>(n + 1) + static_cast<size_t>(a);
    };
    for (int l = 1; l <= levels; ++l)
        next_row[at(l, 0)] = 0;
    // What symbols i.. can fill at most and at least, in nodes of the
    // deepest level: each at its shallowest level not above l, or at its
    // deepest. Only free node counts between the two can end in a complete
    // code, so only those are searched.
    uint64_t fill_most[LH5_MAX_CODE_BITS + 2] = {}, fill_least = 0;
    for (int i = n - 1; i >= 0; --i) {
        uint32_t f = freq[order[i]];
        int most = n - i;
        uint8_t* choice = place.data() + static_cast<size_t>(i) * row;
        int top = highest(i), bottom = i > 0 ? std::min(lowest(i - 1), lowest(i)) : 1;
        for (int l = 1; l <= levels; ++l)
            fill_most[l] += uint64_t{1} << (levels - std::max(l, lowest(i)));
        fill_least += uint64_t{1} << (levels - highest(i));
        for (int l = top; l >= bottom; --l) {
            const uint32_t* rest = next_row.data() + at(l, 0);
            const uint32_t* deeper = this_row.data() + at(l + 1, 0);
            uint32_t* here = this_row.data() + at(l, 0);
            uint8_t* placed = choice + at(l, 0);
            bool may_place = l >= lowest(i) && price[l] < NEVER;
            uint32_t cost =
                may_place ? f * static_cast<uint32_t>(l) + static_cast<uint32_t>(price[l]) : never;
            bool may_split = l < top;
            here[0] = never;
            int unit = levels - l;
            int first = static_cast<int>(
                std::max<uint64_t>(1, (fill_least + (uint64_t{1} << unit) - 1) >> unit));
            int last = static_cast<int>(std::min<uint64_t>(most, fill_most[l] >> unit));
            std::fill(here + 1, here + most + 1, never);
            // Where the free nodes may split (2 a of them below at most),
            // placing competes with splitting; above that only placing is
            // left. (Without a price for the level only splitting: a state
            // that costs never is never on the way back.)
            int split_last = may_split ? std::min(last, most / 2) : first - 1;
            if (!may_place) {
                for (int a = first; a <= split_last; ++a) {
                    here[a] = deeper[2 * a];
                    placed[a] = 0;
                }
                continue;
            }
            for (int a = first; a <= split_last; ++a) {
                uint32_t take = std::min(rest[a - 1] + cost, never);
                uint32_t down = deeper[2 * a];
                bool p = take <= down;
                here[a] = p ? take : down;
                placed[a] = p;
            }
            for (int a = std::max(first, split_last + 1); a <= last; ++a) {
                here[a] = std::min(rest[a - 1] + cost, never);
                placed[a] = 1;
            }
        }
        std::swap(next_row, this_row);
    }
    if (next_row[at(1, 2)] >= never)
        return false;
    for (int i = 0, l = 1, a = 2; i < n;) {
        if (place[static_cast<size_t>(i) * row + at(l, a)]) {
            length[order[i++]] = static_cast<uint8_t>(l);
            --a;
        } else {
            ++l;
            a *= 2;
        }
    }
    return true;
}

void set_lengths(Code& code, const uint8_t* length) {
    code.count = 0;
    for (int s = 0; s < code.symbols; ++s) {
        code.length[s] = length[s];
        if (length[s])
            code.count = s + 1;
    }
}

// An aux code's lengths chosen for its symbols' bits and its own.
void cheapen_aux_code(Code& code, const uint32_t* freq) {
    if (code.used < 2)
        return;
    uint64_t price[LH5_MAX_CODE_BITS + 1];
    price[0] = NEVER;
    for (int l = 1; l <= LH5_MAX_CODE_BITS; ++l)
        price[l] = aux_length_cost(l);
    uint8_t length[LH5_SYMBOLS];
    if (cheapest_lengths(freq, code.symbols, price, LH5_MAX_CODE_BITS, length))
        set_lengths(code, length);
}

// The cheapest way to send each run of zero lengths with the pre-tree's
// codes 0 (one zero), 1 (3-18 zeros) and 2 (20-531 zeros) at their bits.
struct ZeroRuns {
    uint64_t cost[LH5_SYMBOLS + 1];
    uint16_t take[LH5_SYMBOLS + 1]; // zeros the last code of the best way sends
    uint8_t code[LH5_SYMBOLS + 1];

    // Up to runs of longest zeros.
    ZeroRuns(const uint64_t* code_bits, int longest) {
        cost[0] = 0;
        int cheapest_before = 0; // of cost[0..r - 20]: where code 2 starts from
        for (int r = 1; r <= longest; ++r) {
            cost[r] = NEVER;
            auto offer = [&](uint8_t c, int k) {
                if (code_bits[c] >= NEVER || cost[r - k] >= NEVER)
                    return;
                uint64_t total = cost[r - k] + code_bits[c];
                if (total < cost[r]) {
                    cost[r] = total;
                    take[r] = static_cast<uint16_t>(k);
                    code[r] = c;
                }
            };
            offer(0, 1);
            for (int k = 3; k <= 18 && k <= r; ++k)
                offer(1, k);
            if (r >= 20) {
                if (cost[r - 20] < cost[cheapest_before])
                    cheapest_before = r - 20;
                offer(2, r - cheapest_before);
            }
        }
    }
};

// Pre-tree symbols for the literal/length lengths, the zero runs sent the
// cheapest way under the pre-tree's current lengths (any way at all for a
// code not in it yet, at a guessed price).
void runs_for(const Code& lit, const Code& pre, std::vector<LengthRun>& runs, uint32_t* pre_freq) {
    uint64_t code_bits[3];
    for (int c = 0; c < 3; ++c) {
        uint64_t sent = pre.used <= 1   ? (pre.single == c ? 0 : 8)
                        : pre.length[c] ? pre.length[c]
                                        : 8;
        code_bits[c] = sent + (c == 1 ? 4 : c == 2 ? 9 : 0);
    }
    int longest = 0;
    for (int i = 0, run = 0; i < lit.count; ++i) {
        run = lit.length[i] ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    ZeroRuns zeros(code_bits, longest);
    runs.clear();
    std::fill(pre_freq, pre_freq + LH5_PRETREE, 0);
    int i = 0;
    while (i < lit.count) {
        if (lit.length[i]) {
            runs.push_back({static_cast<uint8_t>(lit.length[i] + 2), 0});
            ++pre_freq[lit.length[i] + 2];
            ++i;
            continue;
        }
        int run = 0;
        while (i + run < lit.count && lit.length[i + run] == 0)
            ++run;
        i += run;
        size_t first = runs.size();
        for (int r = run; r > 0; r -= zeros.take[r]) {
            uint8_t c = zeros.code[r];
            int k = zeros.take[r];
            runs.push_back({c, static_cast<uint16_t>(c == 1 ? k - 3 : c == 2 ? k - 20 : 0)});
            ++pre_freq[c];
        }
        std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(first), runs.end());
    }
}

uint64_t symbol_bits(const Stats& stats, const BlockPlan& plan) {
    uint64_t bits = stats.extra_bits;
    for (int s = 0; s < LH5_SYMBOLS; ++s)
        bits += static_cast<uint64_t>(stats.code[s]) * plan.lit.length[s];
    for (int c = 0; c < LH5_POSITIONS; ++c)
        bits += static_cast<uint64_t>(stats.position[c]) * plan.pos.length[c];
    return bits;
}

void make_pre_code(BlockPlan& plan, const uint32_t* pre_freq) {
    make_code(plan.pre, pre_freq, LH5_PRETREE);
    cheapen_aux_code(plan.pre, pre_freq);
}

// The cheapest plan for the block, searched.
uint64_t search_cheapest(const Stats& stats, int window, BlockPlan& plan) {
    block_bits(stats, plan);
    cheapen_aux_code(plan.pos, stats.position);
    uint64_t bits = header_bits(plan) + symbol_bits(stats, plan);
    if (plan.lit.used < 2)
        return bits;
    // The search of the literal/length lengths takes time in the square of
    // the symbols in use: codes of many (binary data) keep Huffman's.
    if (plan.lit.used > LENGTH_SEARCH_SYMBOLS)
        window = 0;
    BlockPlan trial = plan;
    uint32_t pre_freq[LH5_PRETREE];
    runs_for(trial.lit, trial.pre, trial.runs, pre_freq);
    make_pre_code(trial, pre_freq);
    // In turn: the literal/length lengths for the pre-tree's prices, the
    // zero runs the cheapest way under the pre-tree, the pre-tree for the
    // symbols that send them; while the block gets smaller.
    uint64_t last_price[LH5_MAX_CODE_BITS + 1] = {};
    for (int round = 0; round < 8; ++round) {
        uint64_t trial_bits = header_bits(trial) + symbol_bits(stats, trial);
        if (trial_bits < bits) {
            bits = trial_bits;
            plan = trial;
        } else if (round > 0)
            break;
        uint64_t price[LH5_MAX_CODE_BITS + 1];
        price[0] = NEVER;
        for (int l = 1; l <= LH5_MAX_CODE_BITS; ++l)
            price[l] = trial.pre.used <= 1       ? (trial.pre.single == l + 2 ? 0 : NEVER)
                       : trial.pre.length[l + 2] ? trial.pre.length[l + 2]
                                                 : NEVER;
        // The same prices as the last round's give the same lengths, zero
        // runs and pre-tree: nothing more to gain.
        if (round > 0 && std::equal(price, price + LH5_MAX_CODE_BITS + 1, last_price))
            break;
        std::copy(price, price + LH5_MAX_CODE_BITS + 1, last_price);
        uint8_t length[LH5_SYMBOLS];
        if (window > 0 && cheapest_lengths(stats.code, LH5_SYMBOLS, price, window, length))
            set_lengths(trial.lit, length);
        runs_for(trial.lit, trial.pre, trial.runs, pre_freq);
        make_pre_code(trial, pre_freq);
    }
    return bits;
}

// The last blocks searched and what came of it: the parses of a block
// often come back to statistics seen before (a parse that changed nothing,
// a descent that starts where the last search ended), and the search is as
// dear as a parse.
class CheapestMemo {
  public:
    bool find(const Stats& stats, int window, BlockPlan& plan, uint64_t& bits) const {
        uint64_t key = key_of(stats, window);
        for (const Entry& e : entries_)
            if (e.key == key && e.window == window && same(e.stats, stats)) {
                plan = e.plan;
                bits = e.bits;
                return true;
            }
        return false;
    }
    void add(const Stats& stats, int window, const BlockPlan& plan, uint64_t bits) {
        if (entries_.size() < ENTRIES)
            entries_.emplace_back();
        Entry& e = entries_[next_];
        next_ = (next_ + 1) % ENTRIES;
        e = {key_of(stats, window), window, stats, plan, bits};
    }

  private:
    enum { ENTRIES = 8 };
    struct Entry {
        uint64_t key;
        int window;
        Stats stats;
        BlockPlan plan;
        uint64_t bits;
    };
    static uint64_t key_of(const Stats& stats, int window) {
        uint64_t key = stats.extra_bits * 31 + stats.symbols * 7 + static_cast<uint64_t>(window);
        for (int s = 0; s < LH5_SYMBOLS; ++s)
            key = key * 0x100000001b3ull + stats.code[s];
        for (int c = 0; c < LH5_POSITIONS; ++c)
            key = key * 0x100000001b3ull + stats.position[c];
        return key;
    }
    static bool same(const Stats& a, const Stats& b) {
        return a.extra_bits == b.extra_bits && a.symbols == b.symbols &&
               std::equal(a.code, a.code + LH5_SYMBOLS, b.code) &&
               std::equal(a.position, a.position + LH5_POSITIONS, b.position);
    }
    std::vector<Entry> entries_;
    size_t next_ = 0;
};

} // namespace

uint64_t block_bits_cheapest(const Stats& stats, int window, BlockPlan& plan) {
    thread_local CheapestMemo memo;
    uint64_t bits;
    if (memo.find(stats, window, plan, bits))
        return bits;
    bits = search_cheapest(stats, window, plan);
    memo.add(stats, window, plan, bits);
    return bits;
}

} // namespace pack::lh5
