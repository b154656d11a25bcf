// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final XOR),
// one table lookup per byte. Kept free of everything but its own tables and
// entry_crc so that the host tools can link it alone.
#include "archive/extract.h"

uint16_t entry_crc;

static uint16_t crc16_table[256];
// The same table applied to a byte and then to the byte after it, so that
// two bytes take one round: crc16_pair[i] = table[table[i] & 0xFF] ^
// (table[i] >> 8). The CRC is linear, so the two lookups XOR together.
static uint16_t crc16_pair[256];

void crc16_build_table(void) {
    for (uint16_t i = 0; i < 256; ++i) {
        uint16_t value = i;
        for (uint8_t shift = 0; shift < 8; ++shift) {
            value = (value & 1) != 0 ? static_cast<uint16_t>((value >> 1) ^ 0xA001)
                                     : static_cast<uint16_t>(value >> 1);
        }
        crc16_table[i] = value;
    }
    for (uint16_t i = 0; i < 256; ++i) {
        uint16_t first = crc16_table[i];
        crc16_pair[i] = static_cast<uint16_t>(crc16_table[first & 0xFF] ^ (first >> 8));
    }
}

void crc16_update(const uint8_t* bytes, uint16_t count) {
    uint16_t crc = entry_crc;
    // Four bytes a round: in 16-bit code the loop's own steps cost as much
    // as a byte's.
    for (uint16_t rounds = static_cast<uint16_t>(count >> 2); rounds != 0; --rounds) {
        uint16_t x = static_cast<uint16_t>(crc ^ (bytes[0] | bytes[1] << 8));
        crc = static_cast<uint16_t>(crc16_pair[x & 0xFF] ^ crc16_table[x >> 8]);
        x = static_cast<uint16_t>(crc ^ (bytes[2] | bytes[3] << 8));
        crc = static_cast<uint16_t>(crc16_pair[x & 0xFF] ^ crc16_table[x >> 8]);
        bytes += 4;
    }
    for (uint16_t rest = count & 3; rest != 0; --rest) {
        crc = static_cast<uint16_t>(crc16_table[(crc ^ *bytes++) & 0xFF] ^ (crc >> 8));
    }
    entry_crc = crc;
}
