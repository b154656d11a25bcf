// Runs the decoder alone over a stream held in memory, as the host tools do:
// this program links the decoder without the rest of the installer
// (ostrin_codec) and defines its byte source (read_packed_byte, and the runs
// the host loop reads ahead in, packed_run).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodeResult {
    bool fatal = false;         // a broken code table ended the entry (DECODE_BROKEN_TABLE)
    uint16_t fatal_message = 0; // the catalogue message the installer shows for it
    std::string fatal_text;     // whose text this is
    std::vector<uint8_t> out;   // bytes produced before the end or the box
    size_t fetched = 0;         // read_packed_byte calls and bytes taken from runs
    uint32_t packed_left = 0;   // entry_header.packed_size afterwards
    bool over_fetched = false;  // a byte was asked for past the stream, or taken past a run
    bool overran = false;       // decode_overran after a request said so
};

// Decodes length bytes in requests of 8192 bytes (the last one the rest), as
// extract_entry does. packed: the entry's packed_size; default the stream's
// size. request: another size for the requests, against decode_block's
// contract. run: the source holds the stream in memory in pieces of this
// many bytes (as the installer's read-ahead block holds 65520), the loop
// taking the first byte of each through read_packed_byte; 0: no piece in
// memory, every byte through read_packed_byte.
enum : uint32_t { WHOLE_STREAM = 0xFFFFFFFF };
DecodeResult decode_stream(const std::vector<uint8_t>& stream, uint32_t length, int64_t packed = -1,
                           uint32_t request = 8192, uint32_t run = WHOLE_STREAM);
