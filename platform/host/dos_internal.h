// The simulated DOS's own records, shared by its files (dos_*.cpp) and by
// nothing else: drives over host directories, names, critical errors.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace hostdos {

enum { DRIVE_COUNT = 26, DOS_PATH_BYTES = 80 };
enum : uint64_t { NO_BUDGET = UINT64_MAX };

// DOS error codes the services report (kept for the reader: the platform
// interface gives callers only success or failure).
enum : uint8_t {
    ERR_FILE_NOT_FOUND = 2,
    ERR_PATH_NOT_FOUND = 3,
    ERR_TOO_MANY_OPEN_FILES = 4,
    ERR_ACCESS_DENIED = 5,
    ERR_INVALID_HANDLE = 6,
    ERR_INVALID_DRIVE = 15,
    ERR_FAIL_ON_INT24 = 83,
};

struct Drive {
    bool mapped = false;
    std::string root;            // host directory the drive's root lies in
    std::string current;         // DOS current directory, "" = root, "GAMES\OSTRIN2"
    bool free_set = false;       // report free_bytes instead of the host's figure
    uint32_t free_bytes = 0;     //
    uint64_t budget = NO_BUDGET; // bytes that may still be written
    bool ready = true;           // false: removable drive without a disk
    bool write_protected = false;
    int fault_code = -1;       // critical error every operation raises, or -1
    bool fault_device = false; // raised as a non-disk error (status bit 15)
    // A file of the root shown under a DOS name of its own (a host name that
    // is not 8.3): the DOS name, upper case, and the host entry's name.
    std::string alias_dos_name;
    std::string alias_host_name;
    // The root opened when the drive was mapped (or -1), where an entry's
    // directories are looked up in one call (dos_names.cpp); the drive's
    // directory is taken as it was then.
    int root_fd = -1;
};

extern Drive drives[DRIVE_COUNT];
extern int current_drive;            // 0 = A:
Drive* drive_of_letter(char letter); // nullptr for anything but A-Z, a-z

// A normalised DOS path: drive and the full path below its root, upper case,
// components separated by '\', no leading backslash ("" is the root).
struct DosName {
    int drive = 0;
    std::string path;
};
// 0 when the path is a valid DOS name on an existing drive, else the DOS
// error code the service gives.
uint8_t make_name(const char* dos_path, DosName& name);

// Whether the last part of a normalised path (upper case) names one of the
// simulated DOS's character devices, extension aside (dos_devices.cpp).
bool names_a_device(const std::string& path);

enum MapResult {
    MAP_EXISTS,    // the entry exists
    MAP_ABSENT,    // the directory exists; the entry would be made there
    MAP_NO_PARENT, // a directory on the way is missing (or a link: see below)
};
// Where a DOS name lies on the host. The drive is a jail: the path is
// walked from the drive's directory one entry at a time without following
// a symbolic link, so a link inside the drive is an entry the program can
// neither enter nor open, and nothing reached through the drive lies
// outside its directory. Callers work on the entry through the open
// directory that holds it (openat and the like, never by path), so a link
// swapped in meanwhile changes nothing.
struct HostEntry {
    MapResult result = MAP_NO_PARENT;
    int directory = -1;    // the directory holding the entry, open; for the root the root
    std::string name;      // the entry's host name there ("" for the root)
    std::string path;      // the same as a host path, for tests and messages
    struct stat info = {}; // the entry itself (not a link's target), when it exists

    HostEntry() = default;
    HostEntry(const HostEntry&) = delete;
    HostEntry& operator=(const HostEntry&) = delete;
    ~HostEntry();
    bool is_directory() const;
    bool is_file() const;
    // Owner write permission: the read-only attribute on the host side, and
    // on a directory a read-only medium.
    bool is_writable() const;
    bool directory_is_writable() const;
};
void map_name(const DosName& name, HostEntry& entry);
// The spelling under which the directory holds the upper-case DOS name in
// another case on the host (dir_listing.cpp); the caller tries the DOS
// name's own spelling first.
bool find_spelling(int directory, const std::string& upper, std::string& found);
void reset_listings();
// The same from a listing checked by the directory's change time, where
// the file system stamps it finely (dir_stamped.cpp); STAMPED_UNUSABLE
// where it does not, or not yet known to.
enum StampedAnswer { STAMPED_FOUND, STAMPED_ABSENT, STAMPED_UNUSABLE };
StampedAnswer stamped_find(int directory, const std::string& upper, std::string& found);
// Called right after the program made the entry name in directory, whose
// lookup found no spelling of it: keeps that directory's listing current.
void note_entry_made(int directory, const std::string& name);
void reset_stamped_listings();
// For the tests: false takes every lookup the other way, as where the file
// system stamps coarsely.
void allow_stamped_listings(bool allow);

// What a disk operation does to the medium, for the critical-error status
// word: bit 0 of its high byte is set for writes, bits 1-2 name the area.
enum DiskAccess : uint16_t {
    ACCESS_FAT_READ = 0x0200,
    ACCESS_DIRECTORY_READ = 0x0400,
    ACCESS_DIRECTORY_WRITE = 0x0500,
    ACCESS_DATA_READ = 0x0600,
    ACCESS_DATA_WRITE = 0x0700,
};
// Called before a disk operation on the drive touches anything: raises the
// drive's pending critical error, if any, and returns true when the
// operation may go ahead, false when it has to fail. Retries happen inside.
bool disk_ready(int drive, DiskAccess access);
// Called by every service on its way out, after its result is final: ends
// the program when the handler answered abort.
void finish_call();
template <typename T>
T finish(T result) {
    finish_call();
    return result;
}

// Power-on state of each part.
void reset_drives();
void reset_files();
void reset_memory();
void reset_critical();
void close_all_files();

// Bytes of a write the drive still takes, and their accounting.
uint16_t budget_allows(int drive, uint16_t count);
void budget_spend(int drive, uint16_t count);

} // namespace hostdos
