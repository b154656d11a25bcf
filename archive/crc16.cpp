// The CRC-16's tables, which both targets' rounds use. Kept free of
// everything but its own tables so that the host tools can link it alone.
#include "archive/crc16.h"

uint16_t crc16_tables[8][256];

void crc16_build_table(void) {
    for (uint16_t i = 0; i < 256; ++i) {
        uint16_t value = i;
        for (uint8_t shift = 0; shift < 8; ++shift) {
            value = (value & 1) != 0 ? static_cast<uint16_t>((value >> 1) ^ 0xA001)
                                     : static_cast<uint16_t>(value >> 1);
        }
        crc16_tables[0][i] = value;
    }
    for (uint16_t k = 1; k < 8; ++k) {
        for (uint16_t i = 0; i < 256; ++i) {
            uint16_t before = crc16_tables[k - 1][i];
            crc16_tables[k][i] =
                static_cast<uint16_t>(crc16_tables[0][before & 0xFF] ^ (before >> 8));
        }
    }
}
