// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final XOR),
// table-driven, eight bytes a round ("slicing by 8"). The running CRC is the
// caller's value: crc = crc16_update(crc, bytes, count).
#pragma once

#include <stdint.h>

// The tables, once before the first update.
void crc16_build_table(void);
// After it, in real mode: the wide tables, two bytes a lookup, when DOS
// still has the two 64 KB blocks they take (archive/dos/crc16_wide.h);
// without them the byte tables serve. The host's rounds need none.
void crc16_build_wide_tables(void);
// The CRC of what came before, crc, followed by the bytes (in real mode
// written in assembly, archive/dos/crc16_run.S; on the host C++,
// archive/host/crc16_update.cpp).
extern "C" uint16_t crc16_update(uint16_t crc, const uint8_t* bytes, uint16_t count);
// The same while the bytes are copied to segment:offset, in one pass over
// them.
extern "C" uint16_t crc16_copy_to(uint16_t crc, uint16_t segment, uint16_t offset,
                                  const uint8_t* bytes, uint16_t count);

// crc16_tables[k][i]: the CRC of byte i followed by k zero bytes. The CRC is
// linear, so eight bytes whose first two have the CRC so far XORed in come
// out as the XOR of eight lookups, one per byte and table.
extern "C" uint16_t crc16_tables[8][256];
