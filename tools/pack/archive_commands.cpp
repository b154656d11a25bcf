// ostrin-pack list, test and extract: the archive behind a SETUP.EXE.
#include "archive_format.h"
#include "codec.h"
#include "commands.h"
#include "dos_name.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace pack {

struct Archive {
    Bytes file;
    std::vector<ArchiveEntry> entries;
};

static Archive open_archive(const std::string& path) {
    Archive archive;
    archive.file = read_file(path);
    archive.entries = walk_archive(archive.file, load_image_end(archive.file));
    return archive;
}

static std::string method_name(const ArchiveEntry& entry) {
    if (!entry.known_method())
        return std::string(entry.tag, 5);
    return entry.method() == METHOD_LH5 ? "lh5" : "stored";
}

static bool method_problem(const ArchiveEntry& entry, std::string& error) {
    if (!entry.known_method())
        error = "unknown method " + std::string(entry.tag, 5);
    else if (entry.method() == METHOD_STORED && entry.packed_size != entry.unpacked_size)
        error = "stored entry with packed size " + std::to_string(entry.packed_size) +
                " != unpacked size " + std::to_string(entry.unpacked_size);
    return !error.empty();
}

static bool crc_matches(uint16_t crc, const ArchiveEntry& entry, std::string& error) {
    if (crc == entry.file_crc)
        return true;
    char text[64];
    std::snprintf(text, sizeof text, "CRC %04X, the header says %04X", crc, entry.file_crc);
    error = text;
    return false;
}

// Decodes the entry and checks its CRC-16 without keeping the bytes.
static bool check_entry(const Archive& archive, const ArchiveEntry& entry, std::string& error) {
    if (method_problem(entry, error))
        return false;
    const uint8_t* packed = archive.file.data() + entry.data_offset;
    uint16_t crc;
    if (entry.method() == METHOD_STORED)
        crc = crc16(packed, entry.packed_size);
    else if (!lh5_check(packed, entry.packed_size, entry.unpacked_size, crc, error))
        return false;
    return crc_matches(crc, entry, error);
}

// The entry's unpacked bytes in out, or false with why.
static bool unpack_entry(const Archive& archive, const ArchiveEntry& entry, Bytes& out,
                         std::string& error) {
    if (method_problem(entry, error))
        return false;
    const uint8_t* packed = archive.file.data() + entry.data_offset;
    if (entry.method() == METHOD_STORED)
        out.assign(packed, packed + entry.packed_size);
    else if (!lh5_decode(packed, entry.packed_size, entry.unpacked_size, out, error))
        return false;
    return crc_matches(crc16(out.data(), out.size()), entry, error);
}

static std::string ratio(uint64_t packed, uint64_t unpacked) {
    char text[16];
    if (unpacked == 0)
        return "   -  ";
    std::snprintf(text, sizeof text, "%5.1f%%", 100.0 * static_cast<double>(packed) / unpacked);
    return text;
}

static int command_list(const CommandLine& line) {
    const Args& args = line.operands;
    Archive archive = open_archive(args[0]);
    std::printf("%-24s %-7s %10s %10s %7s  %s\n", "Name", "Method", "Packed", "Unpacked", "Ratio",
                "CRC");
    uint64_t packed = 0, unpacked = 0;
    for (const ArchiveEntry& e : archive.entries) {
        std::printf("%-24s %-7s %10lu %10lu %7s  %04X\n", e.name.c_str(), method_name(e).c_str(),
                    static_cast<unsigned long>(e.packed_size),
                    static_cast<unsigned long>(e.unpacked_size),
                    ratio(e.packed_size, e.unpacked_size).c_str(), e.file_crc);
        packed += e.packed_size;
        unpacked += e.unpacked_size;
    }
    std::printf("%-24s %-7s %10llu %10llu %7s\n",
                (std::to_string(archive.entries.size()) + " entries").c_str(), "",
                static_cast<unsigned long long>(packed), static_cast<unsigned long long>(unpacked),
                ratio(packed, unpacked).c_str());
    return EXIT_OK;
}

static int command_test(const CommandLine& line) {
    const Args& args = line.operands;
    Archive archive = open_archive(args[0]);
    int failed = 0;
    for (const ArchiveEntry& e : archive.entries) {
        std::string error;
        if (check_entry(archive, e, error))
            std::printf("%-24s ok\n", e.name.c_str());
        else {
            std::printf("%-24s FAILED: %s\n", e.name.c_str(), error.c_str());
            ++failed;
        }
    }
    std::printf("%zu entries, %d failed\n", archive.entries.size(), failed);
    return failed ? EXIT_FAIL : EXIT_OK;
}

static int command_extract(const CommandLine& line) {
    const Args& args = line.operands;
    Archive archive = open_archive(args[0]);
    fs::path root = args[1];
    fs::create_directories(root);
    int missing = 0;
    Bytes out;
    for (const ArchiveEntry& e : archive.entries) {
        std::string problem = entry_name_problem(e.name, false);
        std::string error;
        if (!problem.empty())
            error = "refused name: " + problem;
        else if (unpack_entry(archive, e, out, error)) {
            fs::path path = root;
            size_t start = 0, slash;
            while ((slash = e.name.find('\\', start)) != std::string::npos) {
                path /= e.name.substr(start, slash - start);
                start = slash + 1;
            }
            fs::create_directories(path);
            write_file((path / e.name.substr(start)).string(), out);
        }
        if (error.empty())
            std::printf("%-24s %10lu\n", e.name.c_str(), static_cast<unsigned long>(out.size()));
        else {
            std::printf("%-24s not extracted: %s\n", e.name.c_str(), error.c_str());
            ++missing;
        }
    }
    std::printf("%zu entries, %d not extracted\n", archive.entries.size(), missing);
    return missing ? EXIT_FAIL : EXIT_OK;
}

const CommandSpec LIST_COMMAND = {
    .name = "list",
    .synopsis = "list FILE",
    .summary = "names, methods, sizes, ratios and CRCs of the entries",
    .details = "",
    .min_operands = 1,
    .max_operands = 1,
    .options = {},
    .run = command_list,
};

const CommandSpec TEST_COMMAND = {
    .name = "test",
    .synopsis = "test FILE",
    .summary = "unpack every entry in memory and check its CRC-16",
    .details = "",
    .min_operands = 1,
    .max_operands = 1,
    .options = {},
    .run = command_test,
};

const CommandSpec EXTRACT_COMMAND = {
    .name = "extract",
    .synopsis = "extract FILE DIR",
    .summary = "unpack every entry below DIR",
    .details = "",
    .min_operands = 2,
    .max_operands = 2,
    .options = {},
    .run = command_extract,
};

} // namespace pack
