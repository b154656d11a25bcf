#include "archive/decoder_harness.h"

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "catalogue/messages.h"
#include "packed_run.h"

#include <algorithm>

static const std::vector<uint8_t>* source;
static size_t source_at;
static DecodeResult* current;
static uint32_t run_bytes;
static size_t run_left; // of the last run handed out

uint8_t read_packed_byte(void) {
    ++current->fetched;
    run_left = 0;
    if (source_at >= source->size()) {
        current->over_fetched = true;
        return 0;
    }
    return (*source)[source_at++];
}

// The rest of the piece source_at is in, the first byte of each piece
// excepted: that one the source reads on a call, as a refill does.
const uint8_t* packed_run(uint32_t* count) {
    size_t left = source_at < source->size() ? source->size() - source_at : 0;
    if (run_bytes == WHOLE_STREAM) {
        run_left = left;
    } else {
        size_t in_piece = run_bytes == 0 ? 0 : source_at % run_bytes;
        run_left = in_piece == 0 ? 0 : std::min<size_t>(left, run_bytes - in_piece);
    }
    *count = static_cast<uint32_t>(run_left);
    return source->data() + source_at;
}

void packed_run_taken(uint32_t count) {
    if (count > run_left) {
        current->over_fetched = true;
        count = static_cast<uint32_t>(run_left);
    }
    current->fetched += count;
    source_at += count;
    run_left -= count;
}

// The decoder's window lives for the whole run, as unpack_buffer does.
static uint8_t window[8192];

DecodeResult decode_stream(const std::vector<uint8_t>& stream, uint32_t length, int64_t packed,
                           uint32_t request, uint32_t run) {
    DecodeResult result;
    uint32_t remaining;
    result = DecodeResult();
    current = &result;
    source = &stream;
    source_at = 0;
    run_bytes = run;
    run_left = 0;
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
