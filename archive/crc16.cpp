// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final XOR),
// one table lookup per byte. Kept free of everything but its own table and
// entry_crc so that the host tools can link it alone.
#include "archive/extract.h"

uint16_t entry_crc;

static uint16_t crc16_table[256];

void crc16_build_table(void) {
    for (uint16_t i = 0; i < 256; ++i) {
        uint16_t value = i;
        for (uint8_t shift = 0; shift < 8; ++shift) {
            value = (value & 1) != 0 ? static_cast<uint16_t>((value >> 1) ^ 0xA001)
                                     : static_cast<uint16_t>(value >> 1);
        }
        crc16_table[i] = value;
    }
}

void crc16_update(const uint8_t* bytes, uint16_t count) {
    uint16_t crc = entry_crc;
    const uint8_t* end = bytes + count;
    while (bytes != end) {
        crc = static_cast<uint16_t>(crc16_table[(crc ^ *bytes++) & 0xFF] ^ (crc >> 8));
    }
    entry_crc = crc;
}
