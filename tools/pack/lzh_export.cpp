// ostrin-pack lzh: the entries of a SETUP.EXE as a standard LHA archive.
// The packed streams are copied unchanged, so an LHA tool that unpacks them
// checks the encoder's output independently of the installer's decoder.
#include "archive_format.h"
#include "commands.h"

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
        throw Failure(entry.name + ": name too long for an LHA header");
    uint8_t sum = 0;
    for (uint8_t b : body)
        sum = static_cast<uint8_t>(sum + b);
    Bytes header = {static_cast<uint8_t>(body.size()), sum};
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

static int command_lzh(const CommandLine& line) {
    const Args& args = line.operands;
    Bytes file = read_file(args[0]);
    std::vector<ArchiveEntry> entries = walk_archive(file, load_image_end(file));
    Bytes out;
    for (const ArchiveEntry& entry : entries) {
        if (!entry.known_method())
            throw Failure(entry.name + ": unknown method " + std::string(entry.tag, 5) +
                          " has no LHA equivalent");
        Bytes header = lzh_header(entry);
        out.insert(out.end(), header.begin(), header.end());
        const uint8_t* data = file.data() + entry.data_offset;
        out.insert(out.end(), data, data + entry.packed_size);
    }
    out.push_back(0);
    write_file(args[1], out);
    std::printf("%s: %zu entries\n", args[1].c_str(), entries.size());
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
