// The installer's verdict on an entry, from the installer's own walk
// (archive/entry_walk.h) run over the tool's reader and consumer: the
// statuses it ends in, worded for the tool's output.
#include "entry_verdict.h"

#include "dos_name.h"

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/entry_walk.h"
#include "catalogue/messages.h"

#include <cstdio>
#include <exception>

namespace pack {

std::string refused_name_problem(const std::string& name, const std::string& install_path) {
    std::string problem = entry_name_problem(name, false);
    if (problem.empty())
        problem = dos_path_problem(name, install_path);
    return problem.empty() ? problem : "refused name: " + problem;
}

namespace {

// The walk's two sides for one entry: the reader's packed data, the
// consumer's blocks.
struct WalkSides {
    ArchiveReader& reader;
    BlockConsumer& consumer;
    const std::string& install_path;
    EntryVerdict& verdict;
    uint32_t unread = 0; // packed bytes the walk passed over at the end
    uint16_t crc = 0;    // of the bytes handed over, once finished
    bool finished = false;
    std::string refused;        // why the name is not installed
    std::exception_ptr failure; // a consumer's failure, carried past the walk
};

WalkSides& sides(void* context) {
    return *static_cast<WalkSides*>(context);
}

uint16_t read_packed(void* context, uint8_t* into, uint16_t count) {
    return static_cast<uint16_t>(sides(context).reader.read(into, count));
}

// The reader finds the next header by the declared size itself.
void skip_packed(void* context, uint32_t count) {
    sides(context).unread = count;
}

bool open_entry(void* context, const char* name, bool) {
    WalkSides& s = sides(context);
    s.refused = refused_name_problem(name, s.install_path);
    return s.refused.empty();
}

void begin_entry(void*, uint32_t) {}

// No exception may cross the walk, which is built without them.
bool write_entry(void* context, const uint8_t* bytes, uint16_t count) {
    WalkSides& s = sides(context);
    try {
        s.consumer.block(bytes, count);
    } catch (...) {
        s.failure = std::current_exception();
        return false;
    }
    s.verdict.written += count;
    return true;
}

bool finish_entry(void* context, bool, uint16_t* crc) {
    WalkSides& s = sides(context);
    s.crc = *crc = s.consumer.crc();
    s.finished = true;
    return true;
}

void entry_failed(void*, EntryStatus) {}

std::string unread_note(uint64_t unread, const char* what) {
    return std::to_string(unread) + " unread byte" + (unread == 1 ? "" : "s") + " behind " + what +
           ", passed over";
}

} // namespace

EntryVerdict judge_entry(ArchiveReader& reader, const ArchiveEntry& entry, BlockConsumer& consumer,
                         const std::string& install_path) {
    EntryVerdict verdict;
    WalkSides walk{reader, consumer, install_path, verdict, 0, 0, false, {}, {}};
    const ArchiveInput input = {&walk, read_packed, skip_packed};
    const EntryOutput output = {&walk,       open_entry,   begin_entry,
                                write_entry, finish_entry, entry_failed};
    decode_from(reader);
    uint8_t window[WINDOW_BYTES];
    EntryStatus status = walk_entry(input, output, window);
    if (!walk.finished)
        consumer.crc(); // it also ends the entry for the consumer
    if (walk.failure)
        std::rethrow_exception(walk.failure);
    reader.check_read();
    switch (status) {
    case ENTRY_INSTALLED:
        verdict.intact = true;
        if (walk.unread > 0)
            verdict.note = unread_note(
                walk.unread, entry.method() == METHOD_STORED ? "the stored data" : "the stream");
        break;
    case ENTRY_REFUSED_NAME:
    case ENTRY_CANT_CREATE:
        verdict.problem = walk.refused;
        break;
    case ENTRY_UNKNOWN_METHOD:
        verdict.problem = "unknown method " + printable(std::string(entry.tag, 5));
        break;
    case ENTRY_CRC_MISMATCH: {
        char text[64];
        std::snprintf(text, sizeof text, "CRC %04X, the header says %04X", walk.crc,
                      entry.file_crc);
        verdict.problem = text;
        break;
    }
    case ENTRY_SHORT_STORED:
        verdict.problem = "stored entry of " + std::to_string(entry.packed_size) +
                          " bytes, its unpacked size says " + std::to_string(entry.unpacked_size);
        break;
    case ENTRY_RAN_OUT:
        verdict.problem = "the packed data runs out after " + std::to_string(verdict.written) +
                          " of " + std::to_string(entry.unpacked_size) + " bytes";
        break;
    case ENTRY_BROKEN_TABLE:
        verdict.problem = std::string("the decoder stopped: ") + msg(MSG_TABLE_CORRUPTED);
        verdict.stops = true;
        break;
    case ENTRY_READ_FAILED:
    case ENTRY_WRITE_FAILED:
        verdict.problem = "cannot read the packed data";
        verdict.stops = true;
        break;
    }
    return verdict;
}

} // namespace pack
