// Walking the archive's entry headers, each checked against its byte sum.
#include "archive/entry_header.h"

#include "driver/install_state.h"
#include "catalogue/messages.h"
#include "platform.h"
#include "ui/message_box.h"

enum : uint8_t {
    PACKED_SIZE_AT = 5,
    UNPACKED_SIZE_AT = 9,
    FILE_CRC_AT = 13,
    NAME_LENGTH_AT = 17,
    NAME_AT = 18,
};

EntryHeader entry_header;

// A bad sum, or an archive that ends before its end marker (a truncated
// copy of the installer): the walk cannot go on from here.
static void header_corrupted(void) {
    message_box(msg(MSG_HEADER_CORRUPTED, install_state.language), BOX_FATAL);
}

static uint32_t read_le32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

bool next_entry_header(void) {
    int16_t handle = install_state.archive_handle;
    uint8_t size_and_sum[2];
    if (dos_read(handle, &size_and_sum[0], 1) != 1) {
        header_corrupted();
    }
    if (size_and_sum[0] == 0) {
        return false;
    }
    if (dos_read(handle, &size_and_sum[1], 1) != 1) {
        header_corrupted();
    }
    uint8_t size = size_and_sum[0];
    uint8_t* buffer = entry_header.buffer;
    if (dos_read(handle, buffer, size) != size) {
        header_corrupted();
    }
    // A header too short for its fields reads zeros there, not the
    // previous entry's bytes.
    memset(buffer + size, 0, HEADER_BUFFER_BYTES - size);
    uint8_t sum = 0;
    for (uint16_t i = 0; i < size; ++i) {
        sum = static_cast<uint8_t>(sum + buffer[i]);
    }
    if (sum != size_and_sum[1]) {
        header_corrupted();
    }
    entry_header.header_size = size;
    entry_header.header_sum = size_and_sum[1];
    entry_header.packed_size = read_le32(buffer + PACKED_SIZE_AT);
    entry_header.unpacked_size = read_le32(buffer + UNPACKED_SIZE_AT);
    entry_header.file_crc =
        static_cast<uint16_t>(buffer[FILE_CRC_AT] | buffer[FILE_CRC_AT + 1] << 8);
    // The name ends where the header ends, whatever its length byte says.
    uint16_t name_end = static_cast<uint16_t>(NAME_AT + buffer[NAME_LENGTH_AT]);
    if (name_end > size) {
        name_end = size < NAME_AT ? uint16_t{NAME_AT} : uint16_t{size};
    }
    buffer[name_end] = 0;
    entry_header.name = reinterpret_cast<const char*>(buffer + NAME_AT);
    return true;
}
