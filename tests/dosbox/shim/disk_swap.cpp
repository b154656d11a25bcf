// LD_PRELOAD shim for DOSBox 0.74 (SDL 1.2): changes the disk in a drive
// mounted from a directory while the program runs, which DOSBox itself can
// only do between programs. The drive is mounted through a symbolic link
// ($OSTRIN_DISK_LINK); when KEYHELP.COM asks for the next disk by creating
// $OSTRIN_DISK_REQUEST, the shim removes that file and points the link at
// the next directory of $OSTRIN_DISKS (separated by ':'), the disks the key
// script inserts in turn. DOSBox's main loop polls SDL's events every
// millisecond of emulated time, where the shim looks for the request.
// Built without sanitizers: it runs inside DOSBox.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The next directory of the list, or false when it has run out.
bool next_disk(char* directory, size_t room) {
    static size_t taken = 0;
    const char* disks = getenv("OSTRIN_DISKS");
    if (disks == nullptr) {
        return false;
    }
    const char* start = disks;
    for (size_t i = 0; i < taken; ++i) {
        start = strchr(start, ':');
        if (start == nullptr) {
            return false;
        }
        ++start;
    }
    size_t length = strcspn(start, ":");
    if (length == 0 || length >= room) {
        return false;
    }
    memcpy(directory, start, length);
    directory[length] = '\0';
    ++taken;
    return true;
}

void change_disk(void) {
    const char* request = getenv("OSTRIN_DISK_REQUEST");
    const char* link = getenv("OSTRIN_DISK_LINK");
    if (request == nullptr || link == nullptr || access(request, F_OK) != 0) {
        return;
    }
    unlink(request);
    char directory[4096];
    char fresh[4200];
    if (!next_disk(directory, sizeof directory)) {
        return;
    }
    // A new link renamed over the old one: the drive never lacks its root.
    snprintf(fresh, sizeof fresh, "%s.next", link);
    unlink(fresh);
    if (symlink(directory, fresh) == 0) {
        rename(fresh, link);
    }
}

} // namespace

extern "C" int SDL_PollEvent(void* event) {
    static auto original = real<int (*)(void*)>("SDL_PollEvent");
    change_disk();
    return original(event);
}
