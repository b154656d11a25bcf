// Walking the archive's entry headers, each checked against its byte sum.
#include "archive/entry_header.h"

HeaderStatus next_entry_header(const ArchiveInput& archive) {
    // A bad sum, or an archive that ends before its end marker (a truncated
    // copy of the installer): the walk cannot go on from here.
    uint8_t size_and_sum[2];
    if (archive.read(archive.context, &size_and_sum[0], 1) != 1) {
        return HEADER_CORRUPTED;
    }
    if (size_and_sum[0] == 0) {
        return HEADER_END;
    }
    if (archive.read(archive.context, &size_and_sum[1], 1) != 1) {
        return HEADER_CORRUPTED;
    }
    uint8_t size = size_and_sum[0];
    uint8_t* buffer = entry_header.buffer;
    if (archive.read(archive.context, buffer, size) != size) {
        return HEADER_CORRUPTED;
    }
    if (!entry_header_parse(size, size_and_sum[1])) {
        return HEADER_CORRUPTED;
    }
    return HEADER_READ;
}
