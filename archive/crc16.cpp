// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final XOR),
// table-driven, eight bytes a round ("slicing by 8"). Kept free of
// everything but its own tables and entry_crc so that the host tools can
// link it alone. In real mode the rounds are archive/crc16_run.S, which
// uses the same tables.
#include "archive/extract.h"

uint16_t entry_crc;

// crc16_tables[k][i]: the CRC of byte i followed by k zero bytes. The CRC is
// linear, so eight bytes whose first two have the CRC so far XORed in come
// out as the XOR of eight lookups, one per byte and table.
extern "C" uint16_t crc16_tables[8][256];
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

#if __STDC_HOSTED__

void crc16_update(const uint8_t* bytes, uint16_t count) {
    uint16_t crc = entry_crc;
    for (uint16_t rounds = static_cast<uint16_t>(count >> 3); rounds != 0; --rounds) {
        uint16_t x = static_cast<uint16_t>(crc ^ (bytes[0] | bytes[1] << 8));
        crc = static_cast<uint16_t>(crc16_tables[7][x & 0xFF] ^ crc16_tables[6][x >> 8] ^
                                    crc16_tables[5][bytes[2]] ^ crc16_tables[4][bytes[3]] ^
                                    crc16_tables[3][bytes[4]] ^ crc16_tables[2][bytes[5]] ^
                                    crc16_tables[1][bytes[6]] ^ crc16_tables[0][bytes[7]]);
        bytes += 8;
    }
    for (uint16_t rest = count & 7; rest != 0; --rest) {
        crc = static_cast<uint16_t>(crc16_tables[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8));
    }
    entry_crc = crc;
}

#endif
