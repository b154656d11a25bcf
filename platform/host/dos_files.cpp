// File handles: the process's table of 20, of which DOS has given 0-4 to
// the standard devices before the program starts, so the first file opened
// is handle 5.
#include "dos_internal.h"
#include "far_access.h"
#include "host_machine.h"
#include "platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace hostdos {

enum { HANDLE_COUNT = 20, FIRST_FILE_HANDLE = 5, FAR_MAX_BYTES = 65520 };

enum HandleKind { HANDLE_FREE, HANDLE_DEVICE, HANDLE_FILE };

// A file opened for reading is read from the host a block at a time, and
// the program's reads are served from the block: an installer reads an
// entry's header a few bytes at a time.
enum : size_t { READ_AHEAD_BYTES = 16 * 1024 };

struct Handle {
    HandleKind kind = HANDLE_FREE;
    int fd = -1;
    int drive = 0;
    bool writable = false;
    std::string created; // DOS path (below the root) of a file this handle created, else empty
    // Bytes read from the host and not yet by the program (a handle opened
    // for reading): ahead[ahead_at .. ahead_end) lies right before the host's
    // position. The block is allocated at the first read ahead and never
    // zeroed.
    std::unique_ptr<uint8_t[]> ahead;
    size_t ahead_end = 0;
    size_t ahead_at = 0;
    uint32_t opened = 0; // order of opening, for whom a write can concern
};

static Handle device() {
    Handle handle;
    handle.kind = HANDLE_DEVICE;
    return handle;
}
static Handle handles[HANDLE_COUNT] = {device(), device(), device(), device(), device()};

void close_all_files() {
    for (int i = 0; i < HANDLE_COUNT; ++i) {
        if (handles[i].kind == HANDLE_FILE) {
            close(handles[i].fd);
        }
        handles[i] = Handle();
        if (i < FIRST_FILE_HANDLE) {
            handles[i].kind = HANDLE_DEVICE;
        }
    }
}

void reset_files() {
    close_all_files();
}

static Handle* file_of(int16_t handle) {
    if (handle < 0 || handle >= HANDLE_COUNT || handles[handle].kind != HANDLE_FILE) {
        return nullptr;
    }
    return &handles[handle];
}

static int16_t free_handle() {
    for (int16_t i = 0; i < HANDLE_COUNT; ++i) {
        if (handles[i].kind == HANDLE_FREE) {
            return i;
        }
    }
    return -1;
}

static int16_t attach_device() {
    int16_t handle = free_handle();
    handles[handle] = device();
    return handle;
}

static int16_t attach(int fd, int drive, bool writable, const std::string& created = "") {
    static uint32_t openings;
    int16_t handle = free_handle();
    Handle& file = handles[handle];
    file = Handle();
    file.kind = HANDLE_FILE;
    file.fd = fd;
    file.drive = drive;
    file.writable = writable;
    file.created = created;
    file.opened = ++openings;
    return handle;
}

// The host's position put back where the program is, the block dropped.
static void drop_read_ahead(Handle& file) {
    size_t unread = file.ahead_end - file.ahead_at;
    if (unread != 0) {
        lseek(file.fd, -static_cast<off_t>(unread), SEEK_CUR);
    }
    file.ahead_end = 0;
    file.ahead_at = 0;
}

// A write reaches a file only through the handle that created it, a new
// file that only handles opened since can read: their blocks are dropped.
static void writing_through(const Handle& writer) {
    for (Handle& other : handles) {
        if (other.kind == HANDLE_FILE && other.ahead_end != 0 && other.opened > writer.opened) {
            drop_read_ahead(other);
        }
    }
}

static int16_t open_read(const char* path) {
    DosName name;
    if (make_name(path, name) != 0 || free_handle() < 0) {
        return -1;
    }
    if (!disk_ready(name.drive, ACCESS_DIRECTORY_READ)) {
        return -1;
    }
    // Regular files only: a link is not followed out of the drive, and a
    // device or a pipe among the host's files is nothing DOS could open.
    HostEntry entry;
    map_name(name, entry);
    if (!entry.is_file()) {
        return -1;
    }
    int fd = openat(entry.directory, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? -1 : attach(fd, name.drive, false);
}

static int16_t create(const char* path) {
    DosName name;
    if (make_name(path, name) != 0 || free_handle() < 0) {
        return -1;
    }
    if (!disk_ready(name.drive, ACCESS_DIRECTORY_WRITE)) {
        return -1;
    }
    HostEntry entry;
    map_name(name, entry);
    if (entry.result == MAP_NO_PARENT || name.path.empty()) {
        return -1;
    }
    // A device's name opens the device, in an existing directory.
    if (names_a_device(name.path)) {
        return attach_device();
    }
    if (entry.is_directory()) {
        return -1;
    }
    // The owner's write bit stands for DOS's read-only attribute (and, on
    // a directory, for a read-only medium): checked here, since the tests
    // may run as root, for whom the host would allow the write anyway.
    if ((entry.result == MAP_EXISTS && !entry.is_writable()) || !entry.directory_is_writable()) {
        return -1;
    }
    // An existing entry is replaced, never written through: a symbolic
    // link or a second hard link of the name would carry the write to a
    // file outside the drive.
    if (entry.result == MAP_EXISTS && unlinkat(entry.directory, entry.name.c_str(), 0) != 0) {
        return -1;
    }
    int fd = openat(entry.directory, entry.name.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 && entry.result == MAP_ABSENT) {
        note_entry_made(entry.directory, entry.name);
    }
    return fd < 0 ? -1 : attach(fd, name.drive, true, name.path);
}

static uint16_t read_into(int16_t handle, uint8_t* buffer, uint16_t count) {
    Handle* file = file_of(handle);
    if (file == nullptr || !disk_ready(file->drive, ACCESS_DATA_READ)) {
        return 0;
    }
    uint16_t done = 0;
    while (done < count) {
        size_t wanted = count - done;
        size_t buffered = file->ahead_end - file->ahead_at;
        if (buffered != 0) {
            size_t taken = std::min(wanted, buffered);
            memcpy(buffer + done, file->ahead.get() + file->ahead_at, taken);
            file->ahead_at += taken;
            done = static_cast<uint16_t>(done + taken);
            continue;
        }
        if (!file->writable && wanted < READ_AHEAD_BYTES) {
            if (!file->ahead) {
                file->ahead.reset(new uint8_t[READ_AHEAD_BYTES]);
            }
            ssize_t got = read(file->fd, file->ahead.get(), READ_AHEAD_BYTES);
            file->ahead_end = got <= 0 ? 0 : static_cast<size_t>(got);
            file->ahead_at = 0;
            if (got <= 0) {
                break;
            }
            continue;
        }
        ssize_t got = read(file->fd, buffer + done, wanted);
        if (got <= 0) {
            break;
        }
        done = static_cast<uint16_t>(done + got);
    }
    return done;
}

// A full disk takes what still fits and reports the short count, with no
// error; a write of 0 bytes sets the file's end at the current position.
static uint16_t write_from(int16_t handle, const uint8_t* buffer, uint16_t count) {
    Handle* file = file_of(handle);
    if (file == nullptr || !file->writable || !disk_ready(file->drive, ACCESS_DATA_WRITE)) {
        return 0;
    }
    writing_through(*file);
    if (count == 0) {
        off_t at = lseek(file->fd, 0, SEEK_CUR);
        if (at >= 0) {
            (void)!ftruncate(file->fd, at);
        }
        return 0;
    }
    uint16_t allowed = budget_allows(file->drive, count);
    uint16_t done = 0;
    while (done < allowed) {
        ssize_t put = write(file->fd, buffer + done, allowed - done);
        if (put <= 0) {
            break;
        }
        done = static_cast<uint16_t>(done + put);
    }
    budget_spend(file->drive, done);
    return done;
}

static uint8_t* far_block(uint16_t segment) {
    return host_memory + far_linear(segment, 0);
}

// DOSBox's answers (measured): a position before the start puts the file at
// its end; one past 2 GB is taken as it is and reported modulo 2^32, and
// reads there give nothing.
static int32_t seek(int16_t handle, int32_t offset, uint8_t whence) {
    Handle* file = file_of(handle);
    if (file == nullptr || whence > SEEK_FROM_END) {
        return -1;
    }
    // The program stands before the bytes read ahead, which are dropped:
    // the new position is set below in any case.
    off_t unread = static_cast<off_t>(file->ahead_end - file->ahead_at);
    file->ahead_end = 0;
    file->ahead_at = 0;
    static constexpr int host_whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t base = whence == SEEK_FROM_START ? 0 : lseek(file->fd, 0, host_whence[whence]);
    if (base < 0) {
        return -1;
    }
    base -= whence == SEEK_FROM_CURRENT ? unread : 0;
    off_t target = base + offset;
    off_t at = target < 0 ? lseek(file->fd, 0, SEEK_END) : lseek(file->fd, target, SEEK_SET);
    return at < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(at));
}

} // namespace hostdos

using namespace hostdos;

int16_t dos_open_read(const char* path) {
    return finish(open_read(path));
}

// As the DOS build does after every create: a handle DOS opened on a device
// is closed again, and the name counts as one that cannot be created.
int16_t dos_create(const char* path) {
    int16_t handle = create(path);
    if (handle >= 0 && handles[handle].kind == HANDLE_DEVICE) {
        handles[handle] = Handle();
        handle = -1;
    }
    return finish(handle);
}

uint16_t dos_read(int16_t handle, void* buffer, uint16_t count) {
    return finish(read_into(handle, static_cast<uint8_t*>(buffer), count));
}

uint16_t dos_read_far(int16_t handle, uint16_t segment, uint16_t count) {
    count = count > FAR_MAX_BYTES ? static_cast<uint16_t>(FAR_MAX_BYTES) : count;
    return finish(read_into(handle, far_block(segment), count));
}

uint16_t dos_write(int16_t handle, const void* buffer, uint16_t count) {
    return finish(write_from(handle, static_cast<const uint8_t*>(buffer), count));
}

uint16_t dos_write_far(int16_t handle, uint16_t segment, uint16_t count) {
    count = count > FAR_MAX_BYTES ? static_cast<uint16_t>(FAR_MAX_BYTES) : count;
    return finish(write_from(handle, far_block(segment), count));
}

int32_t dos_seek(int16_t handle, int32_t offset, uint8_t whence) {
    return finish(seek(handle, offset, whence));
}

// Closing touches no disk here: the simulated DOS keeps no buffers or
// directory entries to write back.
void dos_close(int16_t handle) {
    if (handle >= 0 && handle < HANDLE_COUNT) {
        if (handles[handle].kind == HANDLE_FILE) {
            close(handles[handle].fd);
        }
        handles[handle] = Handle();
    }
    finish_call();
}

int16_t dos_delete(const char* path) {
    DosName name;
    if (make_name(path, name) != 0 || !disk_ready(name.drive, ACCESS_DIRECTORY_WRITE)) {
        return finish(static_cast<int16_t>(-1));
    }
    HostEntry entry;
    map_name(name, entry);
    if (entry.result != MAP_EXISTS || entry.is_directory() || !entry.is_writable() ||
        !entry.directory_is_writable()) {
        return finish(static_cast<int16_t>(-1));
    }
    return finish(static_cast<int16_t>(unlinkat(entry.directory, entry.name.c_str(), 0)));
}

std::vector<std::string> host::remove_files_being_written() {
    std::vector<std::string> removed;
    for (Handle& handle : handles) {
        if (handle.kind == HANDLE_FILE && !handle.created.empty()) {
            close(handle.fd);
            // Found again by its DOS name, inside the drive as every access.
            DosName name;
            name.drive = handle.drive;
            name.path = handle.created;
            HostEntry entry;
            map_name(name, entry);
            if (entry.is_file() && unlinkat(entry.directory, entry.name.c_str(), 0) == 0) {
                removed.push_back(entry.path);
            }
            handle = Handle();
        }
    }
    return removed;
}

int host::open_handle_count() {
    int count = 0;
    for (const Handle& handle : handles) {
        count += handle.kind == HANDLE_FILE ? 1 : 0;
    }
    return count;
}
