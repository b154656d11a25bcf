// The installer's packed bytes for the host loop (packed_run.h): what waits
// in the read-ahead block (archive/transfer.cpp), which on the host lies in
// the simulated PC's memory.
#include "packed_run.h"

#include "archive/decoder.h"
#include "platform.h"

const uint8_t* packed_run(uint32_t* count) {
    uint16_t segment = 0;
    uint16_t offset = 0;
    *count = read_ahead_waiting(&segment, &offset);
    return host_memory + far_linear(segment, offset);
}

void packed_run_taken(uint32_t count) {
    read_ahead_taken(static_cast<uint16_t>(count));
}
