#include "archive/decoder_harness.h"

#include <csetjmp>

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/failure.h"
#include "catalogue/messages.h"

static const std::vector<uint8_t>* source;
static size_t source_at;
static DecodeResult* current;
static jmp_buf fatal_jump;

uint8_t read_packed_byte(void) {
    ++current->fetched;
    if (source_at >= source->size()) {
        current->over_fetched = true;
        return 0;
    }
    return (*source)[source_at++];
}

void archive_failed(uint16_t message) {
    current->fatal = true;
    current->fatal_message = message;
    current->fatal_text = msg(message, 0);
    longjmp(fatal_jump, 1);
}

// The decoder's window lives for the whole run, as unpack_buffer does.
static uint8_t window[8192];

DecodeResult decode_stream(const std::vector<uint8_t>& stream, uint32_t length, int64_t packed,
                           uint32_t request) {
    static DecodeResult result;
    static uint32_t remaining;
    result = DecodeResult();
    current = &result;
    source = &stream;
    source_at = 0;
    entry_header.packed_size =
        packed >= 0 ? static_cast<uint32_t>(packed) : static_cast<uint32_t>(stream.size());
    remaining = length;
    if (setjmp(fatal_jump) == 0) {
        decode_start();
        while (remaining > 0) {
            uint16_t n = static_cast<uint16_t>(remaining < request ? remaining : request);
            decode_block(n, window);
            result.overran = result.overran || decode_overran();
            result.out.insert(result.out.end(), window, window + n);
            remaining -= n;
        }
    }
    result.packed_left = entry_header.packed_size;
    return result;
}
