// The wide tables' two 64 KB blocks, asked of DOS after the transfer blocks,
// so that they only ever take memory the installer would leave unused. DOS
// takes them back when the program ends.
#include "archive/crc16.h"
#include "archive/dos/crc16_wide.h"
#include "platform.h"

uint16_t crc16_wide_low, crc16_wide_high;

void crc16_build_wide_tables(void) {
    if (crc16_wide_low != 0) {
        return;
    }
    uint16_t low = dos_alloc_block();
    uint16_t high = low != 0 ? dos_alloc_block() : 0;
    if (high == 0) {
        if (low != 0) {
            dos_free_block(low);
        }
        return;
    }
    crc16_fill_wide(low, high);
    crc16_wide_low = low;
    crc16_wide_high = high;
}
