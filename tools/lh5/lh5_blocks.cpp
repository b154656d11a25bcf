/*
 * Plans, prices and writes one lh5 block. plan_block() turns symbol statistics into a
 * literal/length code, a position code and a pre-tree code that packs the lengths of the first;
 * header_bits() and block_bits() price that plan, and write_block() puts it out. The pricing
 * functions repeat the writer's layout field by field, so a change to one side must be made on the
 * other too, or blocks are compared by wrong sizes.
 */
#include "huffman.h"
#include "lh5_internal.h"

#include <algorithm>

namespace pack::lh5 {

// A lone used symbol gets length 0, so count stays 0 and single alone identifies it. Otherwise
// count is one past the last symbol with a length, which leaves trailing zeros out of the header.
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

// Turns the code lengths into pre-tree symbols: 0 is one zero, 1 a run of 3 to 18, 2 a run of 20
// to 531, and a length l becomes l + 2.
static void length_runs(const Code& lit, std::vector<LengthRun>& runs, uint32_t* pre_freq) {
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
                // 19 lies between the two run ranges, so it is sent as one zero and a run of 18 (3
                // + 15).
                add(0, 0);
                add(1, 15);
                run = 0;
            } else {
                // 531 is the longest run whose extra value, 531 - 20 = 511, fits in 9 bits.
                int take = std::min(run, 531);
                add(2, static_cast<uint16_t>(take - 20));
                run -= take;
            }
        }
    }
}

// From 7 up, the cost is three bits, l - 7 ones and a closing zero, which adds up to l - 3.
static int aux_length_bits(int length) {
    return length < 7 ? 3 : length - 3;
}

void plan_block(const Stats& stats, BlockPlan& plan) {
    make_code(plan.lit, stats.code, LH5_SYMBOLS);
    make_code(plan.pos, stats.position, LH5_POSITIONS);
    uint32_t pre_freq[LH5_PRETREE];
    if (plan.lit.used >= 2)
        length_runs(plan.lit, plan.runs, pre_freq);
    else {
        // No lengths are sent for a code with at most one symbol. Clearing the runs removes those
        // of an earlier block when the plan is reused.
        plan.runs.clear();
        std::fill(pre_freq, pre_freq + LH5_PRETREE, 0);
    }
    make_code(plan.pre, pre_freq, LH5_PRETREE);
}

// Bits of an aux code (pre-tree: with the zero run after index 3).
static uint64_t aux_code_bits(const Code& code, int count_bits, bool skip_at_3) {
    if (code.used <= 1)
        return 2 * count_bits;
    uint64_t bits = count_bits;
    for (int i = 0; i < code.count; ++i) {
        bits += aux_length_bits(code.length[i]);
        if (skip_at_3 && i == 2) {
            // These two bits are spent even when no zeros follow the third length.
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
    // Two 9-bit fields: a zero count and the symbol itself.
    if (plan.lit.used <= 1)
        return bits + 18;
    bits += 9;
    for (const LengthRun& run : plan.runs)
        bits += plan.pre.length[run.code] + (run.code == 1 ? 4 : run.code == 2 ? 9 : 0);
    return bits;
}

// Overwrites plan, which afterwards holds the codes this price belongs to.
uint64_t block_bits(const Stats& stats, BlockPlan& plan) {
    plan_block(stats, plan);
    uint64_t bits = header_bits(plan) + stats.extra_bits;
    for (int s = 0; s < LH5_SYMBOLS; ++s)
        bits += static_cast<uint64_t>(stats.code[s]) * plan.lit.length[s];
    for (int c = 0; c < LH5_POSITIONS; ++c)
        bits += static_cast<uint64_t>(stats.position[c]) * plan.pos.length[c];
    return bits;
}

static void write_aux_code(BitWriter& w, const Code& code, int count_bits, bool skip_at_3) {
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
            // A length of 9 is written as 111, 11, 0: six bits, as aux_length_bits() counts.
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

// count must fit in 16 bits, and plan must cover the symbols given here, since one without a code
// would be written as no bits.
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
            // If the pre-tree has a single used symbol, its length is 0 and this adds no bits; the
            // header has already named it.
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
            // Classes 0 and 1 need no extra bits. Class 4 has the mask 7, so the low three bits of
            // the position follow its code.
            if (c > 1)
                w.put(s.position & ((1u << (c - 1)) - 1), c - 1);
        }
    }
}

Stats stats_of(const Symbol* symbols, size_t count) {
    Stats stats;
    for (size_t i = 0; i < count; ++i)
        stats.add(symbols[i]);
    return stats;
}

} // namespace pack::lh5
