// An installer released on a set of diskettes: the whole installer cut into
// OUTDIR/DISK1 (SETUP.EXE, the load image and the archive's first part),
// OUTDIR/DISK2 (SETUP.002, a header and the next part) and so on, each
// fitting the free space of a formatted disk; and the set joined again as
// the installer reads it, for list, test and extract.
#pragma once

#include "pack_util.h"

#include <cstdio>
#include <string>

namespace pack {

struct DiskFormat {
    uint32_t free_bytes; // room for the disk's file
    uint32_t kilobytes;  // the diskette's size for mkfs.fat, 0 for a bare byte count
};

// --disks=SIZE: 360, 720, 1200, 1440 or 2880 (a diskette of that many KB,
// its free space once formatted) or a byte count of 1024 and more. Throws
// Failure with EXIT_USAGE otherwise.
DiskFormat disk_format(const std::string& size);

struct DiskSetPlan {
    uint32_t first_part_bytes = 0; // archive bytes behind the load image on disk 1
    uint32_t further_part_bytes = 0;
    uint16_t disk_count = 0;
};

// How an archive of archive_bytes behind a load image of image_bytes is cut
// for the format. Throws Failure when disk 1 cannot hold the load image or
// the set would need more disks than the installer counts.
DiskSetPlan plan_disk_set(uint64_t image_bytes, uint64_t archive_bytes, const DiskFormat& format);

// Writes the set from whole, the complete installer (its load image of
// image_bytes holding the settings record at settings_offset), into outdir:
// DISKn directories, and with images DISKn.IMG, formatted with mkfs.fat and
// filled with mcopy, labelled label_base and the disk's number. The record
// on disk 1 gets the set's plan and identity, a number taken from the
// archive's bytes. Earlier sets' DISKn directories and images there are
// replaced. Returns the plan.
DiskSetPlan write_disk_set(const std::string& whole, uint64_t image_bytes, size_t settings_offset,
                           const DiskFormat& format, const std::string& outdir, bool images,
                           const std::string& label_base);

// True when path is a directory holding a disk set's DISK1.
bool is_disk_set(const std::string& path);
// The installer file of path: path itself, or a disk set's DISK1/SETUP.EXE.
std::string installer_file(const std::string& path);

// The set in outdir as one installer file, as the installer reads it across
// the disks: a temporary stream the caller closes. Throws Failure naming a
// missing disk, a disk of another set, a disk of the wrong number or a part
// cut short.
FILE* join_disk_set(const std::string& outdir);

} // namespace pack
