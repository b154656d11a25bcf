// The archive's bytes across the parts of a disk set. Nothing here draws:
// the next disk is asked for through open_disk_part.
#include "archive/volume.h"

#include "catalogue/settings.h"
#include "platform.h"

enum : uint32_t { UNBOUNDED = 0xFFFFFFFFUL };

ArchiveVolume archive_volume;

static uint16_t disks_in_set;

void volume_start(int16_t handle, const DiskSet& set) {
    archive_volume.handle = handle;
    archive_volume.disk = 1;
    disks_in_set = set.disk_count;
    archive_volume.part_left = disks_in_set > 1 ? set.first_part_bytes : UNBOUNDED;
}

static bool one_file(void) {
    return disks_in_set <= 1;
}

// The bytes the current part still holds; at the end of a part that is not
// the last, the next disk's. 0 only at the end of the last part.
static uint32_t part_ahead(void) {
    if (archive_volume.part_left == 0 && archive_volume.disk < disks_in_set) {
        uint16_t next = static_cast<uint16_t>(archive_volume.disk + 1);
        uint32_t part_bytes = 0;
        archive_volume.handle = open_disk_part(next, &part_bytes);
        archive_volume.disk = next;
        archive_volume.part_left = part_bytes;
    }
    return archive_volume.part_left;
}

static uint16_t within_part(uint16_t count) {
    uint32_t ahead = part_ahead();
    return ahead < count ? static_cast<uint16_t>(ahead) : count;
}

static void taken(uint32_t count) {
    if (!one_file()) {
        archive_volume.part_left -= count;
    }
}

uint16_t archive_read(uint8_t* bytes, uint16_t count) {
    uint16_t done = 0;
    while (done < count) {
        uint16_t want = within_part(static_cast<uint16_t>(count - done));
        if (want == 0) {
            break; // past the end of the last part
        }
        uint16_t got = dos_read(archive_volume.handle, bytes + done, want);
        taken(got);
        done = static_cast<uint16_t>(done + got);
        if (got < want) {
            break;
        }
    }
    return done;
}

uint16_t archive_read_far(uint16_t segment, uint16_t count) {
    uint16_t want = within_part(count);
    if (want == 0) {
        return 0;
    }
    uint16_t got = dos_read_far(archive_volume.handle, segment, want);
    taken(got);
    return got;
}

// Forward only, also for a count beyond the signed seek range, so a damaged
// size cannot lead the walk back to a header already read.
static void seek_forward(uint32_t left) {
    while (left != 0) {
        int32_t step = left > 0x7FFFFFFFUL ? 0x7FFFFFFF : static_cast<int32_t>(left);
        dos_seek(archive_volume.handle, step, SEEK_FROM_CURRENT);
        left -= static_cast<uint32_t>(step);
    }
}

void archive_skip(uint32_t count) {
    if (one_file()) {
        seek_forward(count);
        return;
    }
    while (count != 0) {
        uint32_t ahead = part_ahead();
        if (ahead == 0) {
            seek_forward(count); // past the end of the last part, as past a file's end
            return;
        }
        uint32_t step = ahead < count ? ahead : count;
        seek_forward(step);
        archive_volume.part_left -= step;
        count -= step;
    }
}
