// Key scripts for the DOSBox helper: the keys of a script as the 16-bit
// codes KEYHELP.COM reads from KEYS.BIN, and its disk events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The script's keys, little-endian; a disk event (!insert, !eject,
// !protect, !unprotect, !fault) as FFFFh, kind << 8 | drive (0 = A:) and a
// value (see keyhelp.asm). !ticks is dropped, since DOSBox's timer runs by
// itself. false with error set for a script that does not parse or does
// not fit.
bool compile_key_script(const std::string& text, std::vector<uint8_t>& binary, std::string& error);
