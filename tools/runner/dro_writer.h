// The FM register writes of a run as a DOSBox raw OPL capture, version 2.0
// (the ".dro" files DOSBox records and players such as AdPlug read): one
// OPL2 chip, register/value pairs through a code map, and delays in
// milliseconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_machine.h"

namespace dro {

// Writes to port 0x388 select a register and writes to 0x389 give it a
// value; the ticks they carry become milliseconds at the interval timer's
// rate as the same record programs it (port 0x43, channel 0 on port 0x40).
// The capture starts at the first register write and ends at the last.
// Empty, with error set, when more registers are written than a code map
// holds.
std::vector<uint8_t> encode(const std::vector<host::PortWrite>& writes, std::string& error);

// encode, written to path; false with error set on failure.
bool write_file(const std::string& path, const std::vector<host::PortWrite>& writes,
                std::string& error);

} // namespace dro
