// Drives: host directories standing in for DOS drives, the current drive,
// free space and the byte budget that makes a disk fill up.
#include "dos_internal.h"
#include "host_machine.h"
#include "platform.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace hostdos {

Drive drives[DRIVE_COUNT];
int current_drive = 2;

void reset_drives() {
    for (Drive& drive : drives) {
        if (drive.root_fd >= 0) {
            close(drive.root_fd);
        }
        drive = Drive();
    }
    current_drive = 2;
    reset_listings();
}

static int drive_index(char letter) {
    int index = (letter | 0x20) - 'a';
    return index >= 0 && index < DRIVE_COUNT ? index : -1;
}

Drive* drive_of_letter(char letter) {
    int index = drive_index(letter);
    return index < 0 ? nullptr : &drives[index];
}

uint16_t budget_allows(int drive, uint16_t count) {
    uint64_t budget = drives[drive].budget;
    return budget < count ? static_cast<uint16_t>(budget) : count;
}

void budget_spend(int drive, uint16_t count) {
    if (drives[drive].budget != NO_BUDGET) {
        drives[drive].budget -= count;
    }
}

static uint32_t host_free_bytes(const std::string& root) {
    struct statvfs info;
    if (statvfs(root.c_str(), &info) != 0) {
        return 0;
    }
    uint64_t bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

} // namespace hostdos

using namespace hostdos;

void host::map_drive(char letter, const std::string& host_directory) {
    Drive* drive = drive_of_letter(letter);
    if (drive == nullptr) {
        return;
    }
    drive->mapped = true;
    drive->root = host_directory;
    while (drive->root.size() > 1 && drive->root.back() == '/') {
        drive->root.pop_back();
    }
    drive->current.clear();
    if (drive->root_fd >= 0) {
        close(drive->root_fd);
    }
    drive->root_fd = open(drive->root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void host::set_current_drive(char letter) {
    int index = drive_index(letter);
    if (index >= 0) {
        current_drive = index;
    }
}

void host::set_free_bytes(char letter, uint32_t bytes) {
    if (Drive* drive = drive_of_letter(letter)) {
        drive->free_set = true;
        drive->free_bytes = bytes;
    }
}

void host::set_disk_budget(char letter, uint64_t bytes) {
    if (Drive* drive = drive_of_letter(letter)) {
        drive->budget = bytes;
    }
}

uint16_t dos_get_drive(void) {
    return finish(static_cast<uint16_t>(current_drive + 1));
}

// Selecting a drive touches no disk, so a drive without a disk is selected
// without a critical error. A: and B: can always be selected, as on a PC
// (and in DOSBox), even when nothing is mapped there; any other letter
// that is not mapped leaves the current drive as it was.
void dos_set_drive(uint16_t drive) {
    int index = static_cast<int>(drive) - 1;
    if (index >= 0 && index < DRIVE_COUNT && (index < 2 || drives[index].mapped)) {
        current_drive = index;
    }
    finish_call();
}

// Function 36h: reads the allocation table, so a drive without a disk
// raises a critical error here; an unmapped drive is an invalid drive
// (AX = FFFFh), which the interface reports as 0 bytes.
uint32_t dos_free_bytes(void) {
    const Drive& drive = drives[current_drive];
    if (!drive.mapped || !disk_ready(current_drive, ACCESS_FAT_READ)) {
        return finish(0u);
    }
    return finish(drive.free_set ? drive.free_bytes : host_free_bytes(drive.root));
}
