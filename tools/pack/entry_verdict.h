// What the installer would do with an archive entry: its own walk
// (archive/entry_walk.h) on its own decoder, so that `test`, `list` and
// `extract` say what an installation would give.
#pragma once

#include "archive_reader.h"

namespace pack {

// Takes the unpacked blocks of an entry; crc() gives their CRC-16 and ends
// the entry.
struct BlockConsumer {
    virtual void block(const uint8_t* bytes, size_t size) = 0;
    virtual uint16_t crc() = 0;

  protected:
    ~BlockConsumer() = default;
};

struct EntryVerdict {
    bool intact = false;  // the installer would install the file with its bytes
    bool stops = false;   // the installer would end in its fatal box here
    std::string problem;  // why it would not be intact
    std::string note;     // something odd about an intact entry: unread bytes
    uint64_t written = 0; // bytes handed to the consumer
};

// "refused name: " and why the installer would refuse the entry's name
// before reading any of its data (it shows "Not Extracted."), or empty;
// install_path is the path it offers.
std::string refused_name_problem(const std::string& name, const std::string& install_path);

// Unpacks the current entry of reader into consumer as the installer would
// and checks it. Stops handing over blocks where the installer stops
// writing.
EntryVerdict judge_entry(ArchiveReader& reader, const ArchiveEntry& entry, BlockConsumer& consumer,
                         const std::string& install_path);

} // namespace pack
