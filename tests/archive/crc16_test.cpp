#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "archive/crc16.h"

namespace {

uint16_t crc_of(const char* text, uint16_t start = 0) {
    return crc16_update(start, reinterpret_cast<const uint8_t*>(text),
                        static_cast<uint16_t>(strlen(text)));
}

} // namespace

TEST(Crc16, KnownAnswersOfCrc16Arc) {
    crc16_build_table();
    EXPECT_EQ(crc_of(""), 0x0000);
    EXPECT_EQ(crc_of("123456789"), 0xBB3D);
    EXPECT_EQ(crc_of("\x01"), 0xC0C1);
    EXPECT_EQ(crc_of("\x80"), 0xA001);
}

TEST(Crc16, RunsAddUpLikeOneRun) {
    crc16_build_table();
    EXPECT_EQ(crc_of("56789", crc_of("1234")), 0xBB3D);
}

// The host folds runs of 64 bytes and more by carry-less products where the
// processor has them: every length around its lanes' sizes, from any CRC so
// far and any alignment, against the CRC bit by bit.
TEST(Crc16, EveryLengthAgreesWithTheBitwiseCrc) {
    crc16_build_table();
    std::mt19937 rng(16);
    std::vector<uint8_t> bytes(65535 + 7);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(rng());
    }
    auto bitwise = [](uint16_t crc, const uint8_t* at, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            crc ^= at[i];
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                                     : static_cast<uint16_t>(crc >> 1);
            }
        }
        return crc;
    };
    std::vector<size_t> counts = {8192, 65520, 65535};
    for (size_t count = 0; count <= 300; ++count) {
        counts.push_back(count);
    }
    for (size_t count : counts) {
        for (uint16_t start : {0x0000, 0x0001, 0xBB3D, 0xFFFF}) {
            const uint8_t* at = bytes.data() + count % 7;
            EXPECT_EQ(crc16_update(start, at, static_cast<uint16_t>(count)),
                      bitwise(start, at, count))
                << count << " bytes from " << start;
        }
    }
}
