/*
 * Finds the matches of a chunk and turns them into symbols that cover a byte range.
 * MatchFinder::find leaves the matches in one flat array, with offsets marking each position's
 * share; both parses read it and append to their output, so several parses can follow one search.
 * The lazy parse needs no costs, while the optimal one takes a table such as the cost functions
 * here fill. Positions have to be inserted in rising order, because the tree relies on newer
 * strings lying above older ones.
 */
#include "lh5_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pack::lh5 {

namespace {

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
} // namespace

// Each symbol's cost from its share of the counts (fractional bits, which
// settle the parses better than the whole bits of a code's lengths); a
// symbol not seen costs a bit more than one seen once.
static void symbol_costs(const uint32_t* freq, int symbols, uint32_t* cost) {
    uint64_t total = 0;
    for (int s = 0; s < symbols; ++s)
        total += freq[s];
    double log_total = std::log2(static_cast<double>(total ? total : 1));
    for (int s = 0; s < symbols; ++s) {
        // With 64 counted, a symbol seen 8 times gets 6 - 3 = 3 bits, one seen once 6 and one not
        // seen 7, stored as 48, 96 and 112.
        double bits =
            freq[s] ? log_total - std::log2(static_cast<double>(freq[s])) : log_total + 1.0;
        bits = std::min(std::max(bits, 1.0), 17.0);
        cost[s] = static_cast<uint32_t>(bits * COST_UNIT + 0.5);
    }
}

void costs_from_stats(const Stats& stats, Costs& costs) {
    symbol_costs(stats.code, LH5_SYMBOLS, costs.code);
    symbol_costs(stats.position, LH5_POSITIONS, costs.position);
    for (int c = 2; c < LH5_POSITIONS; ++c)
        costs.position[c] += static_cast<uint32_t>(c - 1) * COST_UNIT;
}

void costs_from_plan(const BlockPlan& plan, Costs& costs) {
    auto whole_bits = [](const Code& code, uint32_t* cost) {
        int longest = 0;
        for (int s = 0; s < code.symbols; ++s)
            longest = std::max<int>(longest, code.length[s]);
        for (int s = 0; s < code.symbols; ++s) {
            // With at most one value in use its symbols take no bits, so it is free here.
            int bits = code.used <= 1   ? (s == code.single ? 0 : 2)
                       : code.length[s] ? code.length[s]
                                        : longest + 2;
            cost[s] = static_cast<uint32_t>(bits) * COST_UNIT;
        }
    };
    whole_bits(plan.lit, costs.code);
    whole_bits(plan.pos, costs.position);
    for (int c = 2; c < LH5_POSITIONS; ++c)
        costs.position[c] += static_cast<uint32_t>(c - 1) * COST_UNIT;
}

// Before any statistics: literals by their order-0 frequency, matches by a
// rough length and distance model.
void initial_costs(const uint8_t* data, size_t size, Costs& costs) {
    uint32_t freq[256] = {};
    for (size_t i = 0; i < size; ++i)
        ++freq[data[i]];
    for (int s = 0; s < 256; ++s) {
        // The fewest bits with freq << bits at least size, up to 16: 100 uses in 1000 bytes go
        // through 200, 400 and 800 to 1600, so 4 bits.
        uint32_t bits = 1;
        while (bits < 16 && (static_cast<uint64_t>(freq[s]) << bits) < size)
            ++bits;
        costs.code[s] = bits * COST_UNIT;
    }
    for (int l = LH5_MIN_MATCH; l <= LH5_MAX_MATCH; ++l)
        costs.code[l + 253] = (4 + position_class(l - LH5_MIN_MATCH) / 2) * COST_UNIT;
    for (int c = 0; c < LH5_POSITIONS; ++c)
        costs.position[c] = (3 + (c > 1 ? c - 1 : 0)) * COST_UNIT;
}

void MatchFinder::find(size_t begin, size_t end, std::vector<uint32_t>& offsets,
                       std::vector<Match>& matches) {
    // One entry more than positions, so that the last position's matches have an end too.
    offsets.assign(end - begin + 1, 0);
    matches.clear();
    matches.reserve(2 * (end - begin));
    size_t resume = begin;
    for (size_t i = begin; i < end; ++i) {
        offsets[i - begin] = static_cast<uint32_t>(matches.size());
        if (i + LH5_MIN_MATCH > size_)
            continue;
        // Positions inside a long match or too near end get no matches of their own, but are still
        // inserted for later searches to find.
        if (i >= resume && i + LH5_MIN_MATCH <= end) {
            int best = insert(i, std::min<size_t>(LH5_MAX_MATCH, end - i), &matches);
            if (best >= nice_length_)
                resume = i + static_cast<size_t>(best);
        } else
            insert(i, 0, nullptr);
    }
    offsets[end - begin] = static_cast<uint32_t>(matches.size());
}

namespace {
// How far here and there agree, from known on, up to limit.
inline size_t agree(const uint8_t* here, const uint8_t* there, size_t known, size_t limit) {
    size_t l = known;
    while (l + 8 <= limit) {
        uint64_t diff = load64(there + l) ^ load64(here + l);
        // On a little-endian machine the lowest set bit lies in the first differing byte: bit 19
        // means two more bytes agree.
        if (diff)
            return l + static_cast<size_t>(__builtin_ctzll(diff)) / 8;
        l += 8;
    }
    while (l < limit && there[l] == here[l])
        ++l;
    return l;
}
} // namespace

// Walks down from the bucket's old root and hangs each string met on its side of the new one;
// smaller and larger point at the two child slots still open. The hash needs LH5_MIN_MATCH bytes
// from i on. Returns LH5_MIN_MATCH - 1 when no match is recorded.
int MatchFinder::insert(size_t i, size_t longest, std::vector<Match>* matches) {
    // The tree orders strings by their first nice_length bytes (fewer at the
    // end of the data); strings that agree that far replace each other.
    size_t limit = std::min<size_t>(static_cast<size_t>(nice_length_), size_ - i);
    const uint8_t* here = data_ + i;
    uint32_t h = hash(i);
    int32_t candidate = head_[h];
    head_[h] = static_cast<int32_t>(i);
    int32_t* smaller = &son_[2 * (i & (TREE_RING - 1))];    // gets the strings below here
    int32_t* larger = &son_[2 * (i & (TREE_RING - 1)) + 1]; // and those above
    size_t smaller_agree = 0, larger_agree = 0;
    int best = LH5_MIN_MATCH - 1;
    Match best_match{};
    for (int depth = tree_depth_;; --depth) {
        // Children are older than their node, so below a string outside the window nothing is of
        // use. The distance is tested before the child slots are read, as slots are reused every
        // TREE_RING positions.
        if (candidate < 0 || depth == 0 || i - static_cast<size_t>(candidate) > LH5_WINDOW) {
            *smaller = *larger = -1;
            break;
        }
        int32_t* pair = &son_[2 * (static_cast<size_t>(candidate) & (TREE_RING - 1))];
        const uint8_t* there = data_ + candidate;
        // The strings left sort between the last ones passed on either side, so they share at
        // least the shorter agreement: after 5 and 8 bytes, comparing starts at 5.
        size_t l = agree(here, there, std::min(smaller_agree, larger_agree), limit);
        // longest caps only what is recorded; the tree is ordered by limit, wherever the range
        // ends.
        if (matches && static_cast<int>(std::min(l, longest)) > best) {
            best = static_cast<int>(std::min(l, longest));
            best_match = {static_cast<uint16_t>(best), static_cast<uint16_t>(i - candidate)};
            matches->push_back(best_match);
        }
        // Tested before byte l is compared, which at the end of the data would lie past it.
        if (l == limit) {
            // The same string as far as the tree looks: it takes its place.
            *smaller = pair[0];
            *larger = pair[1];
            break;
        }
        // The candidate keeps its smaller child; only its larger child is undecided, so that slot
        // becomes the open one.
        if (there[l] < here[l]) {
            *smaller = candidate;
            smaller = &pair[1];
            candidate = *smaller;
            smaller_agree = l;
        } else {
            *larger = candidate;
            larger = &pair[0];
            candidate = *larger;
            larger_agree = l;
        }
    }
    // The tree looks no further than nice_length: the longest match goes on
    // as far as it can.
    if (matches && best == static_cast<int>(limit) && limit < longest) {
        size_t l = agree(here, here - best_match.distance, limit, longest);
        matches->back().length = static_cast<uint16_t>(l);
        best = static_cast<int>(l);
    }
    return best;
}

// A shortest path over byte positions: every symbol leads forward, so cost[i] is final when the
// loop gets to i, and literals make sure each position is reached.
void optimal_parse(const uint8_t* data, size_t begin, size_t end, const ChunkMatches& found,
                   const Costs& costs, ParseSpace& space, std::vector<Symbol>& out) {
    size_t n = end - begin;
    space.cost.assign(n + 1, UINT32_MAX);
    space.step.resize(n + 1);
    uint32_t* cost = space.cost.data();
    // The symbol that reaches each position: its code, and above it the
    // match's position (distance - 1).
    uint32_t* step = space.step.data();
    const uint8_t* bytes = data + begin;
    const uint32_t* offsets = found.offsets.data() + (begin - found.begin);
    const Match* matches = found.matches.data();
    cost[0] = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t here = cost[i];
        uint32_t lit = here + costs.code[bytes[i]];
        if (lit < cost[i + 1]) {
            cost[i + 1] = lit;
            step[i + 1] = bytes[i];
        }
        int shortest = LH5_MIN_MATCH;
        for (uint32_t k = offsets[i]; k < offsets[i + 1]; ++k) {
            Match m = matches[k];
            // A match found for the chunk may run past this range.
            int longest = static_cast<int>(std::min<size_t>(m.length, n - i));
            uint32_t position = static_cast<uint32_t>(m.distance - 1);
            uint32_t base = here + costs.position[position_class(position)];
            uint32_t* target = cost + i;
            uint32_t* target_step = step + i;
            const uint32_t* length_cost = costs.code + 253;
            // Adding the length completes the code without reaching the upper half: length 4 makes
            // 257.
            uint32_t symbol = position << 16 | 253;
            // Without branches, so that the compiler can do several
            // lengths at once.
            for (int l = shortest; l <= longest; ++l) {
                uint32_t c = base + length_cost[l];
                bool better = c < target[l];
                target[l] = better ? c : target[l];
                target_step[l] = better ? symbol + static_cast<uint32_t>(l) : target_step[l];
            }
            // Lengths grow from pair to pair as distances do, so each length takes its nearest
            // match: of pairs with lengths 5 and 9, the second serves only 6 to 9.
            shortest = std::max(shortest, longest + 1);
        }
    }
    size_t first = out.size();
    // The path is read from the end back, then only the symbols added here are reversed.
    for (size_t i = n; i > 0;) {
        Symbol s{static_cast<uint16_t>(step[i] & 0xFFFF), static_cast<uint16_t>(step[i] >> 16)};
        out.push_back(s);
        i -= static_cast<size_t>(s.length());
    }
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

void lazy_parse(const uint8_t* data, size_t begin, size_t end, const ChunkMatches& found,
                std::vector<Symbol>& out) {
    auto longest = [&](size_t i, Match& m) {
        size_t at = i - found.begin;
        if (found.offsets[at] == found.offsets[at + 1])
            return 0;
        m = found.matches[found.offsets[at + 1] - 1];
        return static_cast<int>(std::min<size_t>(m.length, end - i));
    };
    size_t i = begin;
    while (i < end) {
        Match m{}, next{};
        int here = longest(i, m);
        // A match of 4 here and one of 6 a byte later give a literal first; equal lengths take the
        // match here. Testing i + 1 first keeps the lookup inside the range.
        if (here >= LH5_MIN_MATCH && (i + 1 >= end || longest(i + 1, next) <= here)) {
            out.push_back(
                {static_cast<uint16_t>(here + 253), static_cast<uint16_t>(m.distance - 1)});
            i += static_cast<size_t>(here);
        } else {
            out.push_back({data[i], 0});
            ++i;
        }
    }
}

} // namespace pack::lh5
