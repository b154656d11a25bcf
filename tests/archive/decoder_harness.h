// Runs the decoder alone over a stream held in memory, as the host tools do:
// this program supplies read_packed_byte, the fatal box, entry_header and
// install_state, so nothing else of the installer is linked in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodeResult {
    bool fatal = false;        // a fatal box ended the entry
    std::string fatal_text;    // its text
    int16_t fatal_kind = 0;    // and kind
    std::vector<uint8_t> out;  // bytes produced before the end or the box
    size_t fetched = 0;        // read_packed_byte calls
    uint32_t packed_left = 0;  // entry_header.packed_size afterwards
    bool over_fetched = false; // a byte was asked for past the stream
};

// Decodes length bytes in requests of 8192 bytes (the last one the rest), as
// extract_entry does. packed: the entry's packed_size; default the stream's
// size.
DecodeResult decode_stream(const std::vector<uint8_t>& stream, uint32_t length,
                           int64_t packed = -1);
