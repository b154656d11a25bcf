// The file box's figures.
#include <gtest/gtest.h>

#include "driver/file_list.h"

namespace {

// Exact truncated quotients, against 64-bit arithmetic, where part x 100
// fits 32 bits (the demo's figures) and where it does not.
TEST(Percent, TruncatedQuotientForAny32BitFigures) {
    struct Case {
        uint32_t part, whole, percent;
    } const cases[] = {
        {0, 15101013, 0},
        {956, 15101013, 0},
        {8192, 19901, 41},
        {16384, 19901, 82},
        {19901, 19901, 100},
        {15101012, 15101013, 99},
        {15101013, 15101013, 100},
        {50000000, 55000000, 90},
        {55000000, 55000000, 100},
        {4294967294u, 4294967295u, 99},
        {4294967295u, 4294967295u, 100},
        {7, 0, 0},
        // Exact fractions: the digit that comes out as a whole ten.
        {1, 4, 25},
        {3, 4, 75},
        {8192, 16384, 50},
        {1, 10, 10},
        {1, 100, 1},
        {99, 100, 99},
        {858993459u, 4294967295u, 20},
        {1431655765u, 4294967295u, 33},
        // Either side of the largest part whose hundredfold fits 32 bits.
        {42949672u, 42949673u, 99},
        {42949673u, 42949673u, 100},
        {42949672u, 85899346u, 49},
        {42949673u, 85899346u, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percent_of(c.part, c.whole), c.percent) << c.part << " / " << c.whole;
    }
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint32_t whole = seed | 1;
        seed = seed * 1103515245u + 12345u;
        uint32_t part = static_cast<uint32_t>(uint64_t{seed} * whole >> 32);
        ASSERT_EQ(percent_of(part, whole), uint64_t{part} * 100 / whole) << part << " / " << whole;
    }
    // Wholes of every parity, and parts at exact percentages of them.
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        uint32_t whole = (seed >> 8) * 100u + 100u;
        seed = seed * 1103515245u + 12345u;
        uint32_t percent = (seed >> 16) % 101u;
        uint32_t part = whole / 100u * percent;
        ASSERT_EQ(percent_of(part, whole), percent) << part << " / " << whole;
        ASSERT_EQ(percent_of(part + 1u, whole), uint64_t{part + 1u} * 100 / whole)
            << part + 1u << " / " << whole;
    }
}

} // namespace
