// libFuzzer target: the installer's archive walk over an arbitrary archive,
// the header walk and every entry through the one walk the installer and
// the packer run (archive/entry_walk.h), into an output that keeps nothing
// (up to a cap); a status that ends the walk ends the input. Nothing may
// read or write outside its buffers, loop without end, or take more packed
// bytes than an entry has.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "archive/crc16.h"
#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/entry_walk.h"
#include "packed_run.h"

static const uint8_t* archive;
static size_t archive_size;
static size_t archive_at;
static bool in_entry_data; // between an entry's header and its skip
static uint32_t owed;      // packed bytes the current entry may still hand out

static uint16_t read_bytes(uint16_t count, uint8_t* into) {
    size_t left = archive_size - archive_at;
    uint16_t got = left < count ? static_cast<uint16_t>(left) : count;
    memcpy(into, archive + archive_at, got);
    archive_at += got;
    return got;
}

static void take_owed(uint32_t count) {
    if (count > owed) {
        abort(); // more than the entry's packed size
    }
    owed -= count;
}

static uint16_t read_archive(void*, uint8_t* into, uint16_t count) {
    if (in_entry_data) {
        take_owed(count);
    }
    return read_bytes(count, into);
}

static void skip_archive(void*, uint32_t count) {
    if (count != owed) {
        abort(); // the counter and the bytes fetched disagree
    }
    in_entry_data = false;
    size_t next = archive_at + count;
    archive_at = next < archive_at || next > archive_size ? archive_size : next;
}

uint8_t read_packed_byte(void) {
    take_owed(1);
    uint8_t byte = 0;
    read_bytes(1, &byte);
    return byte;
}

// The host loop reads ahead in runs that end at every 1 KB of the input, so
// that the fuzzer reaches the loop's ends of a run as well as its middle.
enum : size_t { RUN_BOUNDARY = 1024 };

const uint8_t* packed_run(uint32_t* count) {
    size_t left = archive_size - archive_at;
    size_t to_boundary = RUN_BOUNDARY - archive_at % RUN_BOUNDARY;
    size_t n = left < to_boundary ? left : to_boundary;
    *count = static_cast<uint32_t>(n < owed ? n : owed);
    return archive + archive_at;
}

void packed_run_taken(uint32_t count) {
    take_owed(count);
    archive_at += count;
}

enum : uint32_t { INPUT_CAP = 4u << 20 };

struct Discard {
    uint32_t produced;
    uint16_t crc;
};

static bool open_nothing(void* context, const char*, bool refused) {
    static_cast<Discard*>(context)->crc = 0;
    return !refused;
}
static void begin_nothing(void*, uint32_t) {}
// The CRC as the installer takes it; past the cap the output is "full".
static bool write_nothing(void* context, const uint8_t* bytes, uint16_t count) {
    Discard& out = *static_cast<Discard*>(context);
    out.crc = crc16_update(out.crc, bytes, count);
    out.produced += count;
    return out.produced < INPUT_CAP;
}
static bool finish_nothing(void* context, bool, uint16_t* crc) {
    *crc = static_cast<Discard*>(context)->crc;
    return true;
}
static void failed_nothing(void*, EntryStatus) {}

static uint8_t window[WINDOW_BYTES];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    archive = data;
    archive_size = size;
    archive_at = 0;
    in_entry_data = false;
    crc16_build_table();
    const ArchiveInput input = {nullptr, read_archive, skip_archive};
    Discard discard = {0, 0};
    const EntryOutput output = {&discard,      open_nothing,   begin_nothing,
                                write_nothing, finish_nothing, failed_nothing};
    while (next_entry_header(input) == HEADER_READ) {
        owed = entry_header.packed_size;
        in_entry_data = true;
        if (entry_ends_walk(walk_entry(input, output, window))) {
            break;
        }
    }
    return 0;
}
