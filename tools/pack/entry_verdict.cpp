#include "entry_verdict.h"

#include "dos_name.h"

#include "archive/decoder.h"

#include <cstdio>

namespace pack {

std::string refused_name_problem(const std::string& name, const std::string& install_path) {
    std::string problem = entry_name_problem(name, false);
    if (problem.empty())
        problem = dos_path_problem(name, install_path);
    return problem.empty() ? problem : "refused name: " + problem;
}

static std::string unread_note(uint64_t unread, const char* what) {
    return std::to_string(unread) + " unread byte" + (unread == 1 ? "" : "s") + " behind " + what +
           ", passed over";
}

// A stored entry is copied while its packed data lasts.
static void copy_stored(ArchiveReader& reader, const ArchiveEntry& entry, BlockConsumer& consumer,
                        EntryVerdict& verdict) {
    if (entry.packed_size < entry.unpacked_size) {
        verdict.problem = "stored entry of " + std::to_string(entry.packed_size) +
                          " bytes, its unpacked size says " + std::to_string(entry.unpacked_size);
        return;
    }
    uint8_t block[WINDOW_BYTES];
    for (uint32_t left = entry.unpacked_size; left > 0;) {
        size_t n = reader.read(block, std::min<uint32_t>(left, sizeof block));
        reader.check_read();
        consumer.block(block, n);
        verdict.written += n;
        left -= static_cast<uint32_t>(n);
    }
    if (entry.packed_size > entry.unpacked_size)
        verdict.note = unread_note(entry.packed_size - entry.unpacked_size, "the stored data");
}

static void decode_packed(ArchiveReader& reader, const ArchiveEntry& entry, BlockConsumer& consumer,
                          EntryVerdict& verdict) {
    DecodeResult result = lh5_decode(reader, entry.packed_size, entry.unpacked_size,
                                     [&](const uint8_t* block, size_t n) {
                                         consumer.block(block, n);
                                         verdict.written += n;
                                     });
    reader.check_read();
    if (!result.ok) {
        verdict.problem = result.error;
        // A corrupt code table is the installer's fatal box; a stream that
        // runs out only loses its file.
        verdict.stops = !result.overran;
        return;
    }
    if (result.unread > 0)
        verdict.note = unread_note(result.unread, "the stream");
}

EntryVerdict judge_entry(ArchiveReader& reader, const ArchiveEntry& entry, BlockConsumer& consumer,
                         const std::string& install_path) {
    EntryVerdict verdict;
    verdict.problem = refused_name_problem(entry.name, install_path);
    if (!verdict.problem.empty())
        return verdict;
    if (!entry.known_method()) {
        verdict.problem = "unknown method " + printable(std::string(entry.tag, 5));
        return verdict;
    }
    if (entry.method() == METHOD_STORED)
        copy_stored(reader, entry, consumer, verdict);
    else
        decode_packed(reader, entry, consumer, verdict);
    // Asked in any case: it also ends the entry for the consumer.
    uint16_t crc = consumer.crc();
    if (!verdict.problem.empty())
        return verdict;
    if (crc != entry.file_crc) {
        char text[64];
        std::snprintf(text, sizeof text, "CRC %04X, the header says %04X", crc, entry.file_crc);
        verdict.problem = text;
        return verdict;
    }
    verdict.intact = true;
    return verdict;
}

} // namespace pack
