// The archive behind the installer's load image: entry headers, the end
// marker, and where the archive starts.
#pragma once

#include "load_image.h"
#include "pack_util.h"

#include "archive/method_tag.h"

#include <string>
#include <vector>

namespace pack {

enum : char { METHOD_STORED = METHOD_TAG_STORED, METHOD_LH5 = METHOD_TAG_LH5 };

struct ArchiveEntry {
    std::string name;               // as the installer reads it: up to the end of the header
    char tag[METHOD_TAG_BYTES + 1]; // method tag, e.g. "ZPLH1"
    uint32_t packed_size;
    uint32_t unpacked_size;
    uint16_t file_crc;
    uint64_t header_offset; // in the file
    uint64_t data_offset;   // first packed byte, in the file
    char method() const { return tag[4]; }
    bool known_method() const;
};

// The header bytes of one entry, checksum included. Throws when the header
// would pass 255 bytes.
Bytes entry_header_bytes(const std::string& name, char method, uint32_t packed_size,
                         uint32_t unpacked_size, uint16_t file_crc);

// A valid MZ program with nothing behind it that says it needs the real
// installer and ends with exit code 1: the stub when the DOS build is absent.
// It carries the demo's settings record, unread, for build to rewrite.
Bytes minimal_stub();

// The entries of the archive behind an installer held in memory, walked as
// ArchiveReader walks a file. Throws where it stops.
std::vector<ArchiveEntry> walk_archive(const Bytes& file);

} // namespace pack
