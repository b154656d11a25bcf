// Directories: make (39h) and change (3Bh), one level at a time, with the
// answers DOSBox 0.74 gives (measured): a name ending in a backslash is
// refused by mkdir but accepted by chdir (mkdir looks for the backslash
// only: a trailing '/' is taken like any separator and the directory made),
// and "C:" alone is C:'s current directory, so changing to it succeeds and
// changes nothing. Where the FreeDOS kernel answers otherwise its answers
// are taken (DOSBox makes both): a device's name is no directory that can
// be made ("access denied") or entered, and a directory whose full path,
// drive included, would pass 66 characters is not made ("path not found"),
// since DOS could neither enter it nor create anything in it.
#include "dos_internal.h"
#include "platform.h"
#include "platform/dos_rules.h"

#include <string.h>
#include <sys/stat.h>

using namespace hostdos;

static bool trailing_backslash(const char* path) {
    size_t length = strlen(path);
    if (length >= 2 && path[1] == ':') {
        path += 2;
        length -= 2;
    }
    return length > 1 && path[length - 1] == '\\';
}

enum { DIRECTORY_PATH_MAX = 66 }; // "C:\" and 63 more

static int16_t make_directory(const char* path) {
    DosName name;
    if (path == nullptr || trailing_backslash(path) || make_name(path, name) != 0) {
        return -1;
    }
    if (names_a_device(name.path) || 3 + name.path.size() > DOS_DIRECTORY_MAX) {
        return -1;
    }
    if (!disk_ready(name.drive, ACCESS_DIRECTORY_WRITE)) {
        return -1;
    }
    HostEntry entry;
    map_name(name, entry);
    if (entry.result != MAP_ABSENT) {
        return -1; // exists already (access denied) or its parent is missing
    }
    if (!entry.directory_is_writable()) {
        return -1; // a read-only medium such as a CD-ROM
    }
    if (mkdirat(entry.directory, entry.name.c_str(), 0777) != 0) {
        return -1;
    }
    note_entry_made(entry.directory, entry.name);
    return 0;
}

static int16_t change_directory(const char* path) {
    DosName name;
    if (path == nullptr) {
        return -1;
    }
    char here[4] = {path[0], ':', '.', '\0'};
    if (path[0] != '\0' && path[1] == ':' && path[2] == '\0') {
        path = here;
    }
    if (make_name(path, name) != 0) {
        return -1;
    }
    if (!disk_ready(name.drive, ACCESS_DIRECTORY_READ)) {
        return -1;
    }
    HostEntry entry;
    map_name(name, entry);
    if (!entry.is_directory() || names_a_device(name.path)) {
        return -1;
    }
    drives[name.drive].current = name.path;
    return 0;
}

int16_t dos_mkdir(const char* path) {
    return finish(make_directory(path));
}

int16_t dos_chdir(const char* path) {
    return finish(change_directory(path));
}
