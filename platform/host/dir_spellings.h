// The names of a host directory by their upper-case spelling, as both ways
// of keeping a listing hold them (dir_listing.cpp, dir_stamped.cpp).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <string>
#include <unordered_map>
#include <vector>

namespace hostdos {

// Spellings of each upper-case name (a case-sensitive host directory may
// hold README.TXT and ReadMe.txt at once). Only the names that are not
// their own upper-case spelling are kept: the others are found under the
// DOS name itself, which every lookup tries first, so a tree the installer
// made (upper-case names alone) costs nothing here however many files it
// holds.
using Spellings = std::unordered_map<std::string, std::vector<std::string>>;

std::string upper_case(const char* name);
// Whether name is upper spelt in another case (a lookup tries upper
// itself first).
bool is_other_spelling(const char* name, const std::string& upper);
void add_name(Spellings& names, const char* name);
void remove_name(Spellings& names, const char* name);
// The first spelling of upper in byte order, so that the choice does not
// hang on the order in which the directory lists them; false for none.
bool first_spelling(const Spellings& names, const std::string& upper, std::string& found);

// Calls back for every name of the directory but "." and ".."; false when
// it cannot be read. The number of entries read is added to entries.
template <typename Visit>
bool visit_directory(int directory, size_t& entries, Visit visit) {
    int own = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) {
        return false;
    }
    alignas(dirent64) char buffer[32 * 1024];
    ssize_t got;
    while ((got = getdents64(own, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            ++entries;
            const char* name = entry->d_name;
            if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
                visit(name);
            }
        }
    }
    close(own);
    return got == 0;
}

bool read_directory(int directory, Spellings& names);

} // namespace hostdos
