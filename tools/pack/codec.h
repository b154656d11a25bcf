// The installer's own CRC-16 and lh5 decoder, driven over bytes in memory.
#pragma once

#include "pack_util.h"

#include <string>

namespace pack {

uint16_t crc16(const uint8_t* bytes, size_t size);

// Decodes an lh5 stream of packed_size bytes into unpacked_size bytes.
// Returns false with the installer's message in error when a code table of
// the stream is corrupt.
bool lh5_decode(const uint8_t* packed, size_t packed_size, size_t unpacked_size, Bytes& out,
                std::string& error);

// The CRC-16 of what the stream decodes to, without keeping it: the CRC
// follows the decoder on a second thread through a small ring of blocks.
bool lh5_check(const uint8_t* packed, size_t packed_size, size_t unpacked_size, uint16_t& crc,
               std::string& error);

} // namespace pack
