// DOS path names: a path is normalised once, the way DOS reads it, and only
// then mapped onto the host directory of its drive.
//
// The rules are those of DOSBox 0.74 (measured there with int 21h 39h, 3Bh
// and 3Ch), where they differ from MS-DOS, and FreeDOS's where DOSBox and
// the FreeDOS kernel differ (measured there with the installer):
// - letters are upper-cased, '/' is a separator like '\', spaces are
//   dropped wherever they stand ("MY GAMES" is MYGAMES); a path that is
//   empty or starts with a space is "file not found";
// - accepted besides letters and digits: $ # @ ( ) ! % { } ` ~ _ - . & ' ^
//   and also + (MS-DOS refuses it), and the bytes A0h, BDh, E5h, F6h, FFh;
//   the wildcards * and ? are "path not found" (DOSBox takes them as name
//   characters, FreeDOS does not); anything else (" , : ; < = > [ ] |
//   control characters, most bytes from 80h) is "path not found";
// - a name longer than 8 characters or an extension longer than 3 is cut
//   silently; a second dot in a name is refused; a trailing dot is dropped,
//   so "A." is A;
// - "." is the directory itself, ".." its parent and every further dot one
//   more level up ("..." is the grandparent); above the root is the root;
// - the path without its drive must stay below 80 characters.
#include "dos_internal.h"
#include "host_machine.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace hostdos {

static bool is_name_char(uint8_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    static constexpr char punctuation[] = "$#@()!%{}`~_-.&'+^";
    for (char p : punctuation) {
        if (p != '\0' && c == static_cast<uint8_t>(p)) {
            return true;
        }
    }
    return c == 0xA0 || c == 0xBD || c == 0xE5 || c == 0xF6 || c == 0xFF;
}

static std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// One component as DOS stores it, or false for a name DOS refuses.
static bool short_name(std::string& part) {
    size_t dot = part.find('.');
    if (dot == std::string::npos) {
        part.resize(std::min<size_t>(part.size(), 8));
        return true;
    }
    if (part.find('.', dot + 1) != std::string::npos) {
        return false;
    }
    std::string base = part.substr(0, std::min<size_t>(dot, 8));
    std::string extension = part.substr(dot + 1, 3);
    part = extension.empty() ? base : base + "." + extension;
    return true;
}

uint8_t make_name(const char* dos_path, DosName& name) {
    if (dos_path == nullptr || dos_path[0] == '\0' || dos_path[0] == ' ') {
        return ERR_FILE_NOT_FOUND;
    }
    int drive = current_drive;
    const char* rest = dos_path;
    if (rest[1] == ':') {
        drive = (rest[0] | 0x20) - 'a';
        rest += 2;
    }
    if (drive < 0 || drive >= DRIVE_COUNT || !drives[drive].mapped) {
        return ERR_PATH_NOT_FOUND;
    }

    std::string upper;
    for (size_t i = 0; rest[i] != '\0'; ++i) {
        if (i + 1 >= DOS_PATH_BYTES) {
            return ERR_PATH_NOT_FOUND;
        }
        uint8_t c = static_cast<uint8_t>(rest[i]);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<uint8_t>(c - 'a' + 'A');
        }
        if (c == '/' || c == '\\') {
            upper += '\\';
        } else if (c == ' ') {
            continue;
        } else if (is_name_char(c)) {
            upper += static_cast<char>(c);
        } else {
            return ERR_PATH_NOT_FOUND;
        }
    }

    std::vector<std::string> parts;
    if (upper.empty() || upper[0] != '\\') {
        if (!drives[drive].current.empty()) {
            parts = split(drives[drive].current);
        }
    }
    std::vector<std::string> given = split(upper);
    for (size_t i = 0; i < given.size(); ++i) {
        std::string part = given[i];
        if (part.empty() || part == ".") {
            continue;
        }
        if (part.find_first_not_of('.') == std::string::npos) {
            for (size_t up = 1; up < part.size() && !parts.empty(); ++up) {
                parts.pop_back();
            }
            continue;
        }
        if (!short_name(part)) {
            return i + 1 == given.size() ? ERR_FILE_NOT_FOUND : ERR_PATH_NOT_FOUND;
        }
        parts.push_back(part);
    }

    std::string full;
    for (const std::string& part : parts) {
        full += (full.empty() ? "" : "\\") + part;
    }
    if (full.size() >= DOS_PATH_BYTES) {
        return ERR_PATH_NOT_FOUND;
    }
    name.drive = drive;
    name.path = full;
    return 0;
}

HostEntry::~HostEntry() {
    if (directory >= 0) {
        close(directory);
    }
}

bool HostEntry::is_directory() const {
    return result == MAP_EXISTS && S_ISDIR(info.st_mode);
}

bool HostEntry::is_file() const {
    return result == MAP_EXISTS && S_ISREG(info.st_mode);
}

bool HostEntry::is_writable() const {
    return (info.st_mode & S_IWUSR) != 0;
}

bool HostEntry::directory_is_writable() const {
    struct stat here;
    return fstat(directory, &here) == 0 && (here.st_mode & S_IWUSR) != 0;
}

// The entry of directory that the DOS name part stands for: the exact
// spelling when there is one, else any spelling of it in another case.
static bool find_entry(int directory, const std::string& part, std::string& found,
                       struct stat& info) {
    if (fstatat(directory, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        found = part;
        return true;
    }
    return find_spelling(directory, part, found) &&
           fstatat(directory, found.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// The directory entry of directory that the DOS name part stands for,
// opened when it is a directory and no link (O_NOFOLLOW: a link on the way
// is no directory to DOS); -1 otherwise. The exact spelling is tried first.
static int open_directory(int directory, const std::string& part, std::string& found) {
    constexpr int flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = openat(directory, part.c_str(), flags);
    if (next >= 0 || errno != ENOENT) {
        found = part;
        return next;
    }
    return find_spelling(directory, part, found) ? openat(directory, found.c_str(), flags) : -1;
}

// The directories of parts (all but the last) in one call from the
// drive's root where each is spelt on the host as DOS spells it, as the walk
// below would find them: no link followed, nothing above the root. Opened
// into entry.directory; the number of parts walked: all of them, or none
// when any is spelt otherwise, is no directory or the kernel cannot resolve
// that way (the walk then takes them a level at a time).
static size_t open_exact_directories(const Drive& drive, HostEntry& entry,
                                     const std::vector<std::string>& parts) {
    if (parts.size() < 2 || drive.root_fd < 0) {
        return 0;
    }
    std::string path = parts[0];
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
        path += "/" + parts[i];
    }
    open_how how = {};
    how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long next = syscall(SYS_openat2, drive.root_fd, path.c_str(), &how, sizeof how);
    if (next < 0) {
        return 0;
    }
    entry.directory = static_cast<int>(next);
    entry.path += "/" + path;
    return parts.size() - 1;
}

void map_name(const DosName& name, HostEntry& entry) {
    const Drive& drive = drives[name.drive];
    entry.path = drive.root;
    std::vector<std::string> parts;
    size_t walked = 0;
    if (!name.path.empty()) {
        parts = split(name.path);
        walked = open_exact_directories(drive, entry, parts);
    }
    if (walked == 0) {
        entry.directory = open(entry.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (entry.directory < 0) {
            entry.result = MAP_NO_PARENT;
            return;
        }
        if (name.path.empty()) {
            entry.result = fstat(entry.directory, &entry.info) == 0 ? MAP_EXISTS : MAP_NO_PARENT;
            return;
        }
    }
    for (size_t i = walked; i + 1 < parts.size(); ++i) {
        std::string found;
        int next = open_directory(entry.directory, parts[i], found);
        if (next < 0) {
            entry.result = MAP_NO_PARENT;
            return;
        }
        close(entry.directory);
        entry.directory = next;
        entry.path += "/" + found;
    }
    bool aliased =
        parts.size() == 1 && !drive.alias_dos_name.empty() && parts[0] == drive.alias_dos_name;
    const std::string& last = aliased ? drive.alias_host_name : parts.back();
    if (find_entry(entry.directory, last, entry.name, entry.info)) {
        entry.result = MAP_EXISTS;
    } else {
        entry.result = MAP_ABSENT;
        entry.name = last;
    }
    entry.path += "/" + entry.name;
}

} // namespace hostdos

std::string host::host_path_of(const std::string& dos_path) {
    hostdos::DosName name;
    if (hostdos::make_name(dos_path.c_str(), name) != 0) {
        return "";
    }
    hostdos::HostEntry entry;
    hostdos::map_name(name, entry);
    return entry.result == hostdos::MAP_NO_PARENT ? "" : entry.path;
}

namespace hostdos {

// A name DOS keeps as it is: one to eight name characters, and after one
// dot one to three more.
static bool is_short_name(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto plain = [](const std::string& part) {
        for (char c : part) {
            if (!is_name_char(static_cast<uint8_t>(c)) || c == '.') {
                return false;
            }
        }
        return true;
    };
    return !base.empty() && base.size() <= 8 && plain(base) && extension.size() <= 3 &&
           plain(extension) && (dot == std::string::npos || !extension.empty());
}

// The characters of part that a short name may hold, upper case; others
// become '_', and blanks and dots are dropped, as DOSBox does.
static std::string short_name_characters(const std::string& part) {
    std::string kept;
    for (char c : part) {
        char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (upper == ' ' || upper == '.') {
            continue;
        }
        bool allowed = is_name_char(static_cast<uint8_t>(upper));
        kept += allowed ? upper : '_';
    }
    return kept;
}

} // namespace hostdos

std::string host::show_file_in_root(char letter, const std::string& host_name) {
    using namespace hostdos;
    std::string upper;
    for (char c : host_name) {
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (is_short_name(upper)) {
        return upper; // found as it is, case aside
    }
    size_t dot = host_name.rfind('.');
    std::string base = short_name_characters(host_name.substr(0, dot == 0 ? 0 : dot));
    std::string extension = dot == std::string::npos || dot == 0
                                ? ""
                                : short_name_characters(host_name.substr(dot + 1));
    std::string dos_name = base.substr(0, 6) + "~1";
    if (!extension.empty()) {
        dos_name += '.';
        dos_name += extension.substr(0, 3);
    }
    Drive* drive = drive_of_letter(letter);
    if (drive != nullptr) {
        drive->alias_dos_name = dos_name;
        drive->alias_host_name = host_name;
    }
    return dos_name;
}
