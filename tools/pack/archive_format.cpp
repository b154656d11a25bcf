#include "archive_format.h"

#include "archive_reader.h"
#include "catalogue/settings.h"

#include <cstdio>
#include <cstring>

namespace pack {

enum { FIXED_HEADER_BYTES = 18, MAX_HEADER_SIZE = 255, MZ_HEADER_BYTES = 32 };

bool ArchiveEntry::known_method() const {
    return entry_method_of(reinterpret_cast<const uint8_t*>(tag)) != ENTRY_METHOD_UNKNOWN;
}

Bytes entry_header_bytes(const std::string& name, char method, uint32_t packed_size,
                         uint32_t unpacked_size, uint16_t file_crc) {
    size_t header_size = FIXED_HEADER_BYTES + name.size();
    if (header_size > MAX_HEADER_SIZE)
        throw Failure("entry name " + name + " is too long: its header would take " +
                      std::to_string(header_size) + " bytes, at most 255 fit");
    Bytes body(METHOD_TAG_FAMILY, METHOD_TAG_FAMILY + sizeof METHOD_TAG_FAMILY);
    body.push_back(static_cast<uint8_t>(method));
    put32(body, packed_size);
    put32(body, unpacked_size);
    put16(body, file_crc);
    put16(body, 0); // reserved
    body.push_back(static_cast<uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
    uint8_t sum = 0;
    for (uint8_t b : body)
        sum = static_cast<uint8_t>(sum + b);
    Bytes header = {static_cast<uint8_t>(header_size), sum};
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

Bytes minimal_stub() {
    static const char text[] = "This SETUP.EXE was packed without the installer program.\r\n$";
    enum { CODE_BYTES = 12 };
    // Room for all of it from the start: g++ 12 misreads the growth of a
    // small initial vector at -O2 as an overflow (-Warray-bounds,
    // -Wstringop-overflow), which breaks the Release build.
    Bytes code;
    code.reserve(2 * (CODE_BYTES + sizeof text + sizeof installer_settings));
    code = {
        0x0E,                   // push cs
        0x1F,                   // pop ds
        0xBA, CODE_BYTES, 0x00, // mov dx, text
        0xB4, 0x09,             // mov ah, 9: print up to '$'
        0xCD, 0x21,             // int 21h
        0xB8, 0x01,       0x4C, // mov ax, 4C01h: exit code 1
    };
    code.push_back(0xCD); // int 21h
    code.push_back(0x21);
    // The text's offset counts from the start of the code segment.
    code[3] = static_cast<uint8_t>(code.size());
    code.insert(code.end(), text, text + sizeof text - 1);
    // The demo's settings, so that build can set this stub up like the real one.
    const uint8_t* settings = reinterpret_cast<const uint8_t*>(&installer_settings);
    // Byte by byte: g++ 12's optimiser misjudges a range insert here.
    for (size_t at = 0; at < sizeof installer_settings; ++at)
        code.push_back(settings[at]);
    uint32_t image = MZ_HEADER_BYTES + static_cast<uint32_t>(code.size());
    uint32_t code_paragraphs = (static_cast<uint32_t>(code.size()) + 15) / 16;
    Bytes exe = {'M', 'Z'};
    put16(exe, image % 512);          // bytes in the last page
    put16(exe, (image + 511) / 512);  // pages
    put16(exe, 0);                    // relocations
    put16(exe, MZ_HEADER_BYTES / 16); // header paragraphs
    put16(exe, 0x10);                 // minimum extra paragraphs: the stack
    put16(exe, 0xFFFF);               // maximum extra paragraphs
    put16(exe, code_paragraphs);      // SS, relative to the image
    put16(exe, 0x100);                // SP
    put16(exe, 0);                    // checksum
    put16(exe, 0);                    // IP
    put16(exe, 0);                    // CS
    put16(exe, 0x1C);                 // relocation table offset
    put16(exe, 0);                    // overlay
    exe.resize(MZ_HEADER_BYTES, 0);
    exe.insert(exe.end(), code.begin(), code.end());
    return exe;
}

std::vector<ArchiveEntry> walk_archive(const Bytes& file) {
    FILE* stream = fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb");
    if (!stream)
        throw Failure("out of memory");
    std::vector<ArchiveEntry> entries;
    try {
        ArchiveReader reader(stream, "the archive");
        ArchiveEntry entry;
        while (reader.next(entry))
            entries.push_back(entry);
    } catch (...) {
        std::fclose(stream);
        throw;
    }
    std::fclose(stream);
    return entries;
}

} // namespace pack
