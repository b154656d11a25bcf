// Walking the archive's entry headers, each checked against its byte sum.
#include "archive/entry_header.h"

#include "archive/failure.h"
#include "archive/volume.h"
#include "catalogue/messages.h"
#include "platform.h"

// A bad sum, or an archive that ends before its end marker (a truncated
// copy of the installer): the walk cannot go on from here.
[[noreturn]] static void header_corrupted(void) {
    archive_failed(MSG_HEADER_CORRUPTED);
}

bool next_entry_header(void) {
    uint8_t size_and_sum[2];
    if (archive_read(&size_and_sum[0], 1) != 1) {
        header_corrupted();
    }
    if (size_and_sum[0] == 0) {
        return false;
    }
    if (archive_read(&size_and_sum[1], 1) != 1) {
        header_corrupted();
    }
    uint8_t size = size_and_sum[0];
    uint8_t* buffer = entry_header.buffer;
    if (archive_read(buffer, size) != size) {
        header_corrupted();
    }
    if (!entry_header_parse(size, size_and_sum[1])) {
        header_corrupted();
    }
    return true;
}
