// On the host the symbol loop reads packed bytes a machine word at a time,
// ahead of the bytes it has taken, straight from the memory of its byte
// source. Every program that runs the host loop defines these two beside
// read_packed_byte: the installer over its read-ahead block
// (archive/host/read_ahead_run.cpp), the host tools, the tests and the fuzz
// target over their own buffers.
//
// The loop still takes the bytes exactly when the classic 16-bit bit buffer
// would (a byte when fewer than 16 bits are left): before it returns, and
// before it asks read_packed_byte for a byte, it hands back what it read
// ahead and marks the bytes taken. So the source refills (the installer's
// read-ahead block, and with it a disk set's next-disk box) at the same
// points of the stream as before.
#pragma once

#include <stdint.h>

// The current entry's next packed bytes that the source holds in memory,
// right after the ones taken so far: where they start, and in *count how
// many (0 when it holds none). The loop reads none past them nor past the
// entry's packed_size, and takes the byte after them through
// read_packed_byte, which refills the source.
const uint8_t* packed_run(uint32_t* count);
// The loop has taken count of them (and counted them off
// entry_header.packed_size itself).
void packed_run_taken(uint32_t count);
