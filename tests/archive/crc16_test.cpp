#include <gtest/gtest.h>

#include <cstring>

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
