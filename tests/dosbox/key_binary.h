// Key scripts for the DOSBox helper: the keys of a script as the 16-bit
// codes KEYHELP.COM reads from KEYS.BIN.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The script's keys, little-endian. Machine events that real DOS cannot
// be told about (disks, faults) are refused with error set; !ticks is
// dropped, since DOSBox's timer runs by itself.
bool compile_key_script(const std::string& text, std::vector<uint8_t>& binary, std::string& error);
