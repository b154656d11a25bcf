// The write-behind block's copy with its CRC on the host: the copy into
// far memory, then the rounds (real mode does both in one pass,
// archive/dos/crc16_run.S).
#include "archive/crc16.h"
#include "platform.h"

uint16_t crc16_copy_to(uint16_t crc, uint16_t segment, uint16_t offset, const uint8_t* bytes,
                       uint16_t count) {
    far_copy_to(segment, offset, bytes, count);
    return crc16_update(crc, bytes, count);
}
