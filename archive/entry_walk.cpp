// One entry's data through the installer's rules: stored bytes copied while
// the packed data lasts, lh5 streams decoded, the CRC-16 compared; every way
// it can end is a status, and nothing made up for missing bytes is written.
#include "archive/entry_walk.h"

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/extract.h"
#include "archive/method_tag.h"

EntryStatus walk_entry(const ArchiveInput& input, const EntryOutput& output, uint8_t* window) {
    const char* name = entry_header.name;
    // A name that could leave the install directory is refused before any
    // directory of it is made, like a file that cannot be created.
    bool safe = entry_name_is_safe(name);
    if (!output.open(output.context, name, !safe)) {
        EntryStatus status = safe ? ENTRY_CANT_CREATE : ENTRY_REFUSED_NAME;
        output.failed(output.context, status);
        input.skip(input.context, entry_header.packed_size);
        return status;
    }
    uint16_t crc = 0;
    EntryMethod method = entry_method_of(entry_header.buffer);
    if (method == ENTRY_METHOD_UNKNOWN) {
        output.failed(output.context, ENTRY_UNKNOWN_METHOD);
        input.skip(input.context, entry_header.packed_size);
        output.finish(output.context, false, &crc); // the empty file stays
        return ENTRY_UNKNOWN_METHOD;
    }

    if (method == ENTRY_METHOD_LH5) {
        decode_start();
    }
    output.begin(output.context, entry_header.unpacked_size);
    EntryStatus status = ENTRY_INSTALLED;
    while (entry_header.unpacked_size != 0) {
        uint16_t count = entry_header.unpacked_size < LH5_WINDOW
                             ? static_cast<uint16_t>(entry_header.unpacked_size)
                             : static_cast<uint16_t>(LH5_WINDOW);
        if (method == ENTRY_METHOD_LH5) {
            DecodeStatus decoded = decode_block(count, window);
            if (decoded == DECODE_BROKEN_TABLE) {
                return ENTRY_BROKEN_TABLE;
            }
            if (decoded == DECODE_RAN_OUT) {
                status = ENTRY_RAN_OUT;
                break;
            }
        } else if (entry_header.packed_size < count) {
            status = ENTRY_SHORT_STORED;
            break;
        } else {
            entry_header.packed_size -= count;
            if (input.read(input.context, window, count) < count) {
                return ENTRY_READ_FAILED;
            }
        }
        if (!output.write(output.context, window, count)) {
            return ENTRY_WRITE_FAILED;
        }
        entry_header.unpacked_size -= count;
    }
    if (!output.finish(output.context, status == ENTRY_INSTALLED, &crc)) {
        return ENTRY_WRITE_FAILED;
    }
    // Whatever the stream used, the next header follows the declared data.
    input.skip(input.context, entry_header.packed_size);

    if (status == ENTRY_INSTALLED && crc != entry_header.file_crc) {
        status = ENTRY_CRC_MISMATCH;
    }
    if (status != ENTRY_INSTALLED) {
        output.failed(output.context, status);
    }
    return status;
}
