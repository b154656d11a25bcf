// The fields of an entry header, taken from its bytes as stored. Apart from
// reading them (entry_header.cpp), so that the host tools judge a header by
// exactly the installer's rules.
#include "archive/entry_header.h"

#include "mem.h"

enum : uint8_t {
    PACKED_SIZE_AT = 5,
    UNPACKED_SIZE_AT = 9,
    FILE_CRC_AT = 13,
    NAME_LENGTH_AT = 17,
    NAME_AT = 18,
};

EntryHeader entry_header;

bool entry_header_parse(uint8_t size, uint8_t sum) {
    uint8_t* buffer = entry_header.buffer;
    // A header too short for its fields reads zeros there, not the
    // previous entry's bytes.
    memset(buffer + size, 0, HEADER_BUFFER_BYTES - size);
    uint8_t total = 0;
    for (uint16_t i = 0; i < size; ++i) {
        total = static_cast<uint8_t>(total + buffer[i]);
    }
    if (total != sum) {
        return false;
    }
    entry_header.header_size = size;
    entry_header.header_sum = sum;
    entry_header.packed_size = read_le32(buffer + PACKED_SIZE_AT);
    entry_header.unpacked_size = read_le32(buffer + UNPACKED_SIZE_AT);
    entry_header.file_crc = read_le16(buffer + FILE_CRC_AT);
    // The name ends where the header ends, whatever its length byte says.
    uint16_t name_end = static_cast<uint16_t>(NAME_AT + buffer[NAME_LENGTH_AT]);
    if (name_end > size) {
        name_end = size < NAME_AT ? uint16_t{NAME_AT} : uint16_t{size};
    }
    buffer[name_end] = 0;
    entry_header.name = reinterpret_cast<const char*>(buffer + NAME_AT);
    return true;
}
