// ostrin-pack lzh: the entries of a SETUP.EXE as a standard LHA archive.
// The packed streams are copied unchanged, so an LHA tool that unpacks them
// checks the encoder's output independently of the installer's decoder.
#include "archive_reader.h"
#include "commands.h"
#include "output_file.h"

#include <cstdio>

namespace pack {

// 1996-01-01 00:00, in the DOS date-time format: the same archive every run.
enum : uint32_t { LZH_TIMESTAMP = ((1996 - 1980) << 9 | 1 << 5 | 1) << 16 };

// A level-0 header: method, sizes, time, attribute, level, name, CRC.
static Bytes lzh_header(const ArchiveEntry& entry) {
    Bytes body = {'-', 'l', 'h', static_cast<uint8_t>(entry.method() == METHOD_LH5 ? '5' : '0'),
                  '-'};
    put32(body, entry.packed_size);
    put32(body, entry.unpacked_size);
    put32(body, LZH_TIMESTAMP);
    body.push_back(0x20); // archive attribute
    body.push_back(0);    // header level
    body.push_back(static_cast<uint8_t>(entry.name.size()));
    body.insert(body.end(), entry.name.begin(), entry.name.end());
    put16(body, entry.file_crc);
    if (body.size() > 255)
        throw Failure(printable(entry.name) + ": name too long for an LHA header");
    uint8_t sum = 0;
    for (uint8_t b : body)
        sum = static_cast<uint8_t>(sum + b);
    Bytes header = {static_cast<uint8_t>(body.size()), sum};
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

static int command_lzh(const CommandLine& line) {
    ArchiveReader reader(line.operands[0]);
    OutputFile out(line.operands[1]);
    ArchiveEntry entry;
    while (reader.next(entry)) {
        if (!entry.known_method())
            throw Failure(printable(entry.name) + ": unknown method " +
                          printable(std::string(entry.tag, 5)) + " has no LHA equivalent");
        out.write(lzh_header(entry));
        uint8_t chunk[65536];
        while (size_t n = reader.read(chunk, sizeof chunk))
            out.write(chunk, n);
        reader.check_read();
    }
    out.write(Bytes{0});
    out.commit();
    std::printf("%s: %zu entries\n", line.operands[1].c_str(), reader.count());
    return EXIT_OK;
}

const CommandSpec LZH_COMMAND = {
    .name = "lzh",
    .synopsis = "lzh FILE OUT.LZH",
    .summary = "the same packed streams as a standard LHA archive",
    .details = "The packed streams are copied unchanged behind level-0 LHA headers, so LHA tools\n"
               "check the encoder independently of the installer's decoder.\n",
    .min_operands = 2,
    .max_operands = 2,
    .options = {},
    .run = command_lzh,
};

} // namespace pack
