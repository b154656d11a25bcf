#include "archive/decoder_harness.h"

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "catalogue/messages.h"

static const std::vector<uint8_t>* source;
static size_t source_at;
static DecodeResult* current;

uint8_t read_packed_byte(void) {
    ++current->fetched;
    if (source_at >= source->size()) {
        current->over_fetched = true;
        return 0;
    }
    return (*source)[source_at++];
}

// The decoder's window lives for the whole run, as unpack_buffer does.
static uint8_t window[8192];

DecodeResult decode_stream(const std::vector<uint8_t>& stream, uint32_t length, int64_t packed,
                           uint32_t request) {
    DecodeResult result;
    uint32_t remaining;
    result = DecodeResult();
    current = &result;
    source = &stream;
    source_at = 0;
    entry_header.packed_size =
        packed >= 0 ? static_cast<uint32_t>(packed) : static_cast<uint32_t>(stream.size());
    remaining = length;
    decode_start();
    while (remaining > 0) {
        uint16_t n = static_cast<uint16_t>(remaining < request ? remaining : request);
        DecodeStatus status = decode_block(n, window);
        if (status == DECODE_BROKEN_TABLE) {
            // The installer's fatal box: nothing of the request counts.
            result.fatal = true;
            result.fatal_message = MSG_TABLE_CORRUPTED;
            result.fatal_text = msg(MSG_TABLE_CORRUPTED);
            break;
        }
        result.overran = result.overran || status == DECODE_RAN_OUT;
        result.out.insert(result.out.end(), window, window + n);
        remaining -= n;
    }
    result.packed_left = entry_header.packed_size;
    return result;
}
