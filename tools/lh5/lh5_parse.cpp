#include "lh5_internal.h"

#include <algorithm>
#include <cstring>

namespace pack::lh5 {

namespace {

void costs_from_code(const Code& code, const uint32_t* freq, uint32_t* cost) {
    int longest = 0;
    for (int s = 0; s < code.symbols; ++s)
        longest = std::max<int>(longest, code.length[s]);
    for (int s = 0; s < code.symbols; ++s) {
        if (code.used <= 1)
            cost[s] = freq[s] ? 1 : 8;
        else
            cost[s] = code.length[s] ? code.length[s] : longest + 1;
    }
}

inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
} // namespace

void costs_from_stats(const Stats& stats, Costs& costs) {
    Code lit, pos;
    make_code(lit, stats.code, LH5_SYMBOLS);
    make_code(pos, stats.position, LH5_POSITIONS);
    costs_from_code(lit, stats.code, costs.code);
    costs_from_code(pos, stats.position, costs.position);
    for (int c = 2; c < LH5_POSITIONS; ++c)
        costs.position[c] += c - 1;
}

// Before any statistics: literals by their order-0 frequency, matches by a
// rough length and distance model.
void initial_costs(const uint8_t* data, size_t size, Costs& costs) {
    uint32_t freq[256] = {};
    for (size_t i = 0; i < size; ++i)
        ++freq[data[i]];
    for (int s = 0; s < 256; ++s) {
        uint32_t bits = 1;
        while (bits < 16 && (static_cast<uint64_t>(freq[s]) << bits) < size)
            ++bits;
        costs.code[s] = bits;
    }
    for (int l = LH5_MIN_MATCH; l <= LH5_MAX_MATCH; ++l)
        costs.code[l + 253] = 4 + position_class(l - LH5_MIN_MATCH) / 2;
    for (int c = 0; c < LH5_POSITIONS; ++c)
        costs.position[c] = 3 + (c > 1 ? c - 1 : 0);
}

void MatchFinder::find(size_t begin, size_t end, std::vector<uint32_t>& offsets,
                       std::vector<Match>& matches) {
    offsets.assign(end - begin + 1, 0);
    matches.clear();
    size_t resume = begin;
    for (size_t i = begin; i < end; ++i) {
        offsets[i - begin] = static_cast<uint32_t>(matches.size());
        if (i + LH5_MIN_MATCH > size_)
            continue;
        if (i >= resume && i + LH5_MIN_MATCH <= end) {
            int best = search(i, std::min<size_t>(LH5_MAX_MATCH, end - i), matches);
            if (best >= nice_length_)
                resume = i + best;
        }
        insert(i);
    }
    offsets[end - begin] = static_cast<uint32_t>(matches.size());
}

int MatchFinder::search(size_t i, size_t longest, std::vector<Match>& matches) {
    int best = LH5_MIN_MATCH - 1;
    const uint8_t* here = data_ + i;
    int32_t j = head_[hash(i)];
    for (int depth = chain_depth_; j >= 0 && depth > 0; --depth) {
        size_t distance = i - static_cast<size_t>(j);
        if (distance > LH5_WINDOW)
            break;
        const uint8_t* there = data_ + j;
        if (there[best] == here[best] && load16(there) == load16(here)) {
            size_t l = 2;
            while (l + 8 <= longest) {
                uint64_t diff = load64(there + l) ^ load64(here + l);
                if (diff) {
                    l += static_cast<size_t>(__builtin_ctzll(diff)) / 8;
                    goto measured;
                }
                l += 8;
            }
            while (l < longest && there[l] == here[l])
                ++l;
        measured:
            if (static_cast<int>(l) > best) {
                best = static_cast<int>(l);
                matches.push_back({static_cast<uint16_t>(l), static_cast<uint16_t>(distance)});
                if (l >= longest)
                    break;
            }
        }
        j = prev_[j & (CHAIN_RING - 1)];
    }
    return best;
}

void optimal_parse(const uint8_t* data, size_t begin, size_t end, const ChunkMatches& found,
                   const Costs& costs, ParseSpace& space, std::vector<Symbol>& out) {
    size_t n = end - begin;
    space.cost.assign(n + 1, UINT32_MAX);
    space.step.resize(n + 1);
    uint32_t* cost = space.cost.data();
    Symbol* step = space.step.data();
    const uint8_t* bytes = data + begin;
    const uint32_t* offsets = found.offsets.data() + (begin - found.begin);
    const Match* matches = found.matches.data();
    cost[0] = 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t here = cost[i];
        uint32_t lit = here + costs.code[bytes[i]];
        if (lit < cost[i + 1]) {
            cost[i + 1] = lit;
            step[i + 1] = {bytes[i], 0};
        }
        int shortest = LH5_MIN_MATCH;
        for (uint32_t k = offsets[i]; k < offsets[i + 1]; ++k) {
            Match m = matches[k];
            int longest = static_cast<int>(std::min<size_t>(m.length, n - i));
            uint16_t position = static_cast<uint16_t>(m.distance - 1);
            uint32_t base = here + costs.position[position_class(position)];
            uint32_t* target = cost + i;
            const uint32_t* length_cost = costs.code + 253;
            for (int l = shortest; l <= longest; ++l) {
                uint32_t c = base + length_cost[l];
                if (c < target[l]) {
                    target[l] = c;
                    step[i + l] = {static_cast<uint16_t>(l + 253), position};
                }
            }
            shortest = std::max(shortest, longest + 1);
        }
    }
    size_t first = out.size();
    for (size_t i = n; i > 0; i -= step[i].length())
        out.push_back(step[i]);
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
