// The CRC-16's rounds on the host, in C++ (the real-mode build has them in
// assembly, archive/dos/crc16_run.S).
#include "archive/crc16.h"

uint16_t crc16_update(uint16_t crc, const uint8_t* bytes, uint16_t count) {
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
    return crc;
}

// The C++ rounds take their eight bytes from the byte tables alone.
void crc16_build_wide_tables(void) {}
