#include "lh5_encoder.h"

#include "huffman.h"
#include "lh5_format.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstring>
#include <vector>

namespace pack {
namespace {

// Where the first parse takes its costs from.
enum Start { ROUGH_MODEL, LAZY_PARSE };

struct Params {
    int chain_depth;  // hash-chain candidates examined per position
    int nice_length;  // a match this long is taken without a parse around it
    int parse_passes; // optimal parses over a chunk, each under the last one's statistics
    int block_passes; // further parses of each block under its own statistics
    int split_marks;  // candidate block boundaries per chunk
    Start start;      // costs of the first parse: a rough model or a lazy parse's statistics
};

// The default on large files: the first statistics from a quick lazy
// parse, one optimal parse, up to two more per block.
const Params FAST = {24, 96, 1, 2, 512, LAZY_PARSE};
// The stronger level packs each chunk under several settings and keeps the
// smallest result: how well a parse settles is sensitive to where it starts.
// The default level does the same for small files, where it costs nothing.
const Params STRONG[] = {
    {24, 96, 2, 3, 512, ROUGH_MODEL},     {12, 96, 2, 3, 512, ROUGH_MODEL},
    {28, 96, 2, 3, 512, ROUGH_MODEL},     {64, 256, 3, 6, 2048, ROUGH_MODEL},
    {4096, 256, 4, 6, 2048, ROUGH_MODEL}, {24, 96, 2, 3, 512, LAZY_PARSE},
    {4096, 256, 4, 6, 2048, LAZY_PARSE},
};
enum { SMALL_FILE = 64 * 1024 };

enum { CHUNK_BYTES = 1 << 20, HASH_BITS = 15, CHAIN_RING = 1 << 15, MAX_THREADS = 8 };

struct Symbol {
    uint16_t code;     // 0..255 literal, 256..509 match of length code - 253
    uint16_t position; // distance - 1, for matches
    int length() const { return code < LH5_LITERALS ? 1 : code - 253; }
};

struct Match {
    uint16_t length;
    uint16_t distance;
};

// ------------------------------------------------------------ bit writer
// Bits most significant first, gathered in a 64-bit accumulator.
class BitWriter {
  public:
    void put(uint32_t value, int bits) {
        if (bits == 0)
            return;
        acc_ = acc_ << bits | (value & ((1ull << bits) - 1));
        held_ += bits;
        while (held_ >= 8) {
            held_ -= 8;
            bytes_.push_back(static_cast<uint8_t>(acc_ >> held_));
        }
    }
    uint64_t bits() const { return bytes_.size() * 8 + static_cast<uint64_t>(held_); }
    // Another writer's bits behind these.
    void append(const BitWriter& other) {
        for (uint8_t byte : other.bytes_)
            put(byte, 8);
        put(static_cast<uint32_t>(other.acc_), other.held_);
    }
    // The bytes, the last one padded with zero bits.
    Bytes finish() {
        if (held_)
            bytes_.push_back(static_cast<uint8_t>(acc_ << (8 - held_)));
        held_ = 0;
        return std::move(bytes_);
    }

  private:
    Bytes bytes_;
    uint64_t acc_ = 0;
    int held_ = 0;
};

// ------------------------------------------------------------ statistics and codes
struct Stats {
    uint32_t code[LH5_SYMBOLS] = {};
    uint32_t position[LH5_POSITIONS] = {};
    uint64_t extra_bits = 0;
    uint32_t symbols = 0;

    void add(const Symbol& s, int sign = 1) {
        code[s.code] += sign;
        symbols += sign;
        if (s.code >= LH5_LITERALS) {
            int c = position_class(s.position);
            position[c] += sign;
            extra_bits += sign * (c > 1 ? c - 1 : 0);
        }
    }
};

// A code as the block header sends it: lengths, or a single value sent with
// a count of 0.
struct Code {
    int symbols = 0;
    uint8_t length[LH5_SYMBOLS] = {};
    int used = 0;
    int single = 0; // the value of a count-0 code
    int count = 0;  // lengths sent: one past the last nonzero
};

void make_code(Code& code, const uint32_t* freq, int symbols) {
    code.symbols = symbols;
    code.used = build_code_lengths(freq, symbols, MAX_CODE_LENGTH, code.length);
    code.single = 0;
    code.count = 0;
    for (int s = 0; s < symbols; ++s) {
        if (freq[s] && code.used == 1)
            code.single = s;
        if (code.length[s])
            code.count = s + 1;
    }
}

// The pre-tree symbols that send the literal/length lengths: 0 one zero,
// 1 a run of 3-18 zeros (4 bits), 2 a run of 20-531 zeros (9 bits), 3-18 a
// length 1-16.
struct LengthRun {
    uint8_t code;
    uint16_t extra;
};

void length_runs(const Code& lit, std::vector<LengthRun>& runs, uint32_t* pre_freq) {
    runs.clear();
    std::fill(pre_freq, pre_freq + LH5_PRETREE, 0);
    auto add = [&](uint8_t code, uint16_t extra) {
        runs.push_back({code, extra});
        ++pre_freq[code];
    };
    int i = 0;
    while (i < lit.count) {
        if (lit.length[i]) {
            add(static_cast<uint8_t>(lit.length[i] + 2), 0);
            ++i;
            continue;
        }
        int run = 0;
        while (i + run < lit.count && lit.length[i + run] == 0)
            ++run;
        i += run;
        while (run > 0) {
            if (run <= 2) {
                add(0, 0);
                --run;
            } else if (run <= 18) {
                add(1, static_cast<uint16_t>(run - 3));
                run = 0;
            } else if (run == 19) {
                add(0, 0);
                add(1, 15);
                run = 0;
            } else {
                int take = std::min(run, 531);
                add(2, static_cast<uint16_t>(take - 20));
                run -= take;
            }
        }
    }
}

struct BlockPlan {
    Code lit, pos, pre;
    std::vector<LengthRun> runs;
};

int aux_length_bits(int length) {
    return length < 7 ? 3 : length - 3;
}

void plan_block(const Stats& stats, BlockPlan& plan) {
    make_code(plan.lit, stats.code, LH5_SYMBOLS);
    make_code(plan.pos, stats.position, LH5_POSITIONS);
    uint32_t pre_freq[LH5_PRETREE];
    if (plan.lit.used >= 2)
        length_runs(plan.lit, plan.runs, pre_freq);
    else {
        plan.runs.clear();
        std::fill(pre_freq, pre_freq + LH5_PRETREE, 0);
    }
    make_code(plan.pre, pre_freq, LH5_PRETREE);
}

// Bits of an aux code (pre-tree: with the zero run after index 3).
uint64_t aux_code_bits(const Code& code, int count_bits, bool skip_at_3) {
    if (code.used <= 1)
        return 2 * count_bits;
    uint64_t bits = count_bits;
    for (int i = 0; i < code.count; ++i) {
        bits += aux_length_bits(code.length[i]);
        if (skip_at_3 && i == 2) {
            bits += 2;
            int r = 0;
            while (r < 3 && i + 1 + r < code.count && code.length[i + 1 + r] == 0)
                ++r;
            i += r;
        }
    }
    return bits;
}

uint64_t header_bits(const BlockPlan& plan) {
    uint64_t bits = 16 + aux_code_bits(plan.pre, 5, true) + aux_code_bits(plan.pos, 4, false);
    if (plan.lit.used <= 1)
        return bits + 18;
    bits += 9;
    for (const LengthRun& run : plan.runs)
        bits += plan.pre.length[run.code] + (run.code == 1 ? 4 : run.code == 2 ? 9 : 0);
    return bits;
}

uint64_t block_bits(const Stats& stats, BlockPlan& plan) {
    plan_block(stats, plan);
    uint64_t bits = header_bits(plan) + stats.extra_bits;
    for (int s = 0; s < LH5_SYMBOLS; ++s)
        bits += static_cast<uint64_t>(stats.code[s]) * plan.lit.length[s];
    for (int c = 0; c < LH5_POSITIONS; ++c)
        bits += static_cast<uint64_t>(stats.position[c]) * plan.pos.length[c];
    return bits;
}

void write_aux_code(BitWriter& w, const Code& code, int count_bits, bool skip_at_3) {
    if (code.used <= 1) {
        w.put(0, count_bits);
        w.put(code.single, count_bits);
        return;
    }
    w.put(code.count, count_bits);
    for (int i = 0; i < code.count; ++i) {
        int l = code.length[i];
        if (l < 7)
            w.put(l, 3);
        else {
            w.put(7, 3);
            w.put((1u << (l - 7)) - 1, l - 7); // l - 7 ones
            w.put(0, 1);
        }
        if (skip_at_3 && i == 2) {
            int r = 0;
            while (r < 3 && i + 1 + r < code.count && code.length[i + 1 + r] == 0)
                ++r;
            w.put(r, 2);
            i += r;
        }
    }
}

void write_block(BitWriter& w, const Symbol* symbols, size_t count, const BlockPlan& plan) {
    w.put(static_cast<uint32_t>(count), 16);
    write_aux_code(w, plan.pre, 5, true);
    if (plan.lit.used <= 1) {
        w.put(0, 9);
        w.put(plan.lit.single, 9);
    } else {
        uint16_t pre_codes[LH5_PRETREE];
        build_codes(plan.pre.length, LH5_PRETREE, pre_codes);
        w.put(plan.lit.count, 9);
        for (const LengthRun& run : plan.runs) {
            w.put(pre_codes[run.code], plan.pre.length[run.code]);
            if (run.code == 1)
                w.put(run.extra, 4);
            else if (run.code == 2)
                w.put(run.extra, 9);
        }
    }
    write_aux_code(w, plan.pos, 4, false);
    uint16_t lit_codes[LH5_SYMBOLS], pos_codes[LH5_POSITIONS];
    build_codes(plan.lit.length, LH5_SYMBOLS, lit_codes);
    build_codes(plan.pos.length, LH5_POSITIONS, pos_codes);
    for (size_t i = 0; i < count; ++i) {
        const Symbol& s = symbols[i];
        w.put(lit_codes[s.code], plan.lit.length[s.code]);
        if (s.code >= LH5_LITERALS) {
            int c = position_class(s.position);
            w.put(pos_codes[c], plan.pos.length[c]);
            if (c > 1)
                w.put(s.position & ((1u << (c - 1)) - 1), c - 1);
        }
    }
}

// ------------------------------------------------------------ costs of the parse
struct Costs {
    uint32_t code[LH5_SYMBOLS];
    uint32_t position[LH5_POSITIONS]; // class code and extra bits
};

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

// ------------------------------------------------------------ match finder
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
class MatchFinder {
  public:
    MatchFinder(const uint8_t* data, size_t size, const Params& params)
        : data_(data), size_(size), params_(params), head_(1u << HASH_BITS, -1),
          prev_(CHAIN_RING, -1) {}

    // The matches at every position of [begin, end), none reaching past end:
    // for each position the improving (length, distance) pairs, nearest
    // first, so the nearest distance for a length is the first pair that
    // reaches it. Inside a match of nice length the search pauses.
    void find(size_t begin, size_t end, std::vector<uint32_t>& offsets,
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
                if (best >= params_.nice_length)
                    resume = i + best;
            }
            insert(i);
        }
        offsets[end - begin] = static_cast<uint32_t>(matches.size());
    }

    // The positions before a chunk that its matches may reach back to.
    void prime(size_t begin) {
        for (size_t i = begin > LH5_WINDOW ? begin - LH5_WINDOW : 0; i < begin; ++i)
            if (i + LH5_MIN_MATCH <= size_)
                insert(i);
    }

  private:
    uint32_t hash(size_t i) const {
        uint32_t v = data_[i] | data_[i + 1] << 8 | data_[i + 2] << 16;
        return (v * 2654435761u) >> (32 - HASH_BITS);
    }
    void insert(size_t i) {
        uint32_t h = hash(i);
        prev_[i & (CHAIN_RING - 1)] = head_[h];
        head_[h] = static_cast<int32_t>(i);
    }
    int search(size_t i, size_t longest, std::vector<Match>& matches) {
        int best = LH5_MIN_MATCH - 1;
        const uint8_t* here = data_ + i;
        int32_t j = head_[hash(i)];
        for (int depth = params_.chain_depth; j >= 0 && depth > 0; --depth) {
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

    const uint8_t* data_;
    size_t size_;
    const Params& params_;
    std::vector<int32_t> head_;
    std::vector<int32_t> prev_;
};

// ------------------------------------------------------------ the optimal parse
struct ChunkMatches {
    size_t begin;
    std::vector<uint32_t> offsets;
    std::vector<Match> matches;
};

// Cheapest symbols for data[begin, end) under costs. The arrays are the
// caller's, kept from one parse to the next.
struct ParseSpace {
    std::vector<uint32_t> cost;
    std::vector<Symbol> step;
};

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

// A quick first parse for the first statistics: the longest match where it
// is not beaten by one starting a byte later, else a literal.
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

Stats stats_of(const Symbol* symbols, size_t count) {
    Stats stats;
    for (size_t i = 0; i < count; ++i)
        stats.add(symbols[i]);
    return stats;
}

// ------------------------------------------------------------ block splitting
double c_log_c(uint32_t c) {
    static const std::vector<float> table = [] {
        std::vector<float> t(1 << 16);
        for (size_t i = 1; i < t.size(); ++i)
            t[i] = static_cast<float>(static_cast<double>(i) * std::log2(static_cast<double>(i)));
        return t;
    }();
    return c < table.size() ? table[c] : c * std::log2(static_cast<double>(c));
}

// Symbols [first, last) of a block.
struct BlockRange {
    size_t first, last;
};

class BlockSplitter {
  public:
    BlockSplitter(const std::vector<Symbol>& symbols, int marks) : symbols_(symbols) {
        size_t n = symbols.size();
        step_ = std::max<size_t>(256, n / static_cast<size_t>(marks));
        for (size_t at = 0; at < n; at += step_)
            marks_.push_back(at);
        marks_.push_back(n);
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
            bits += c_log_c(total) + 4.0 * used;
        };
        part(hi.code, lo.code, LH5_SYMBOLS);
        part(hi.position, lo.position, LH5_POSITIONS);
        return bits;
    }
    void split_range(size_t a, size_t b, std::vector<BlockRange>& blocks) {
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
            blocks.push_back({marks_[a], marks_[b]});
    }

    const std::vector<Symbol>& symbols_;
    size_t step_;
    std::vector<size_t> marks_;
    std::vector<Stats> prefix_;
    BlockPlan plan_;
};

// The size of a parse cut into blocks, as it would be written.
uint64_t parse_bits(const std::vector<Symbol>& symbols, int marks, BlockPlan& plan) {
    uint64_t bits = 0;
    for (const BlockRange& block : BlockSplitter(symbols, marks).split())
        bits += block_bits(stats_of(symbols.data() + block.first, block.last - block.first), plan);
    return bits;
}

// data[begin, end) as whole blocks: chunks are packed independently of each
// other, their matches reaching back into the previous chunk.
void encode_chunk(const uint8_t* data, size_t size, size_t begin, size_t end, const Params& params,
                  BitWriter& writer) {
    // The finder sees the chunk and the window before it, so its positions
    // stay small whatever the size of the file.
    size_t base = begin > LH5_WINDOW ? begin - LH5_WINDOW : 0;
    MatchFinder finder(data + base, size - base, params);
    finder.prime(begin - base);
    ChunkMatches found;
    found.begin = begin;
    finder.find(begin - base, end - base, found.offsets, found.matches);
    BlockPlan plan;
    ParseSpace space;
    std::vector<Symbol> symbols, best, trial;

    // Parses under costs from the previous parse's statistics; keep the
    // cheapest.
    Costs costs;
    if (params.start == LAZY_PARSE) {
        lazy_parse(data, begin, end, found, best);
        costs_from_stats(stats_of(best.data(), best.size()), costs);
    } else
        initial_costs(data + begin, end - begin, costs);
    uint64_t best_bits = UINT64_MAX;
    for (int pass = 0; pass < params.parse_passes; ++pass) {
        symbols.clear();
        optimal_parse(data, begin, end, found, costs, space, symbols);
        uint64_t bits = parse_bits(symbols, params.split_marks, plan);
        if (bits < best_bits) {
            best_bits = bits;
            best = symbols;
        }
        costs_from_stats(stats_of(symbols.data(), symbols.size()), costs);
    }

    // Split into blocks, then parse each block again under its own
    // statistics while that pays.
    size_t offset = begin;
    for (const BlockRange& block : BlockSplitter(best, params.split_marks).split()) {
        size_t length = 0;
        for (size_t i = block.first; i < block.last; ++i)
            length += best[i].length();
        symbols.assign(best.begin() + static_cast<std::ptrdiff_t>(block.first),
                       best.begin() + static_cast<std::ptrdiff_t>(block.last));
        Stats stats = stats_of(symbols.data(), symbols.size());
        uint64_t bits = block_bits(stats, plan);
        for (int pass = 0; pass < params.block_passes; ++pass) {
            costs_from_stats(stats, costs);
            trial.clear();
            optimal_parse(data, offset, offset + length, found, costs, space, trial);
            if (trial.size() > LH5_MAX_BLOCK)
                break;
            Stats trial_stats = stats_of(trial.data(), trial.size());
            uint64_t trial_bits = block_bits(trial_stats, plan);
            if (trial_bits >= bits)
                break;
            bits = trial_bits;
            stats = trial_stats;
            symbols.swap(trial);
        }
        block_bits(stats, plan);
        write_block(writer, symbols.data(), symbols.size(), plan);
        offset += length;
    }
}

} // namespace

Bytes lh5_encode(const uint8_t* data, size_t size, int level) {
    if (size == 0)
        return {};
    // Chunks on as many threads as pay; the stream does not depend on how
    // many.
    size_t chunks = (size + CHUNK_BYTES - 1) / CHUNK_BYTES;
    std::vector<BitWriter> parts(chunks);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t c; (c = next++) < chunks;) {
            size_t begin = c * CHUNK_BYTES, end = std::min(size, begin + CHUNK_BYTES);
            if (level < LEVEL_STRONG && size > SMALL_FILE) {
                encode_chunk(data, size, begin, end, FAST, parts[c]);
                continue;
            }
            bool first = true;
            for (const Params& params : STRONG) {
                BitWriter trial;
                encode_chunk(data, size, begin, end, params, trial);
                if (first || trial.bits() < parts[c].bits())
                    parts[c] = std::move(trial);
                first = false;
            }
        }
    };
    size_t threads =
        std::min<size_t>({chunks, MAX_THREADS, std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    BitWriter writer;
    for (const BitWriter& part : parts)
        writer.append(part);
    return writer.finish();
}

} // namespace pack
