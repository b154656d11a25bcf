// The files `build` would pack from a directory, each checked against what
// the archive and the installer can take, so that one run reports every bad
// input, not only the first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pack {

struct InputFile {
    std::string name;           // the entry name, e.g. "MAPS\M1.DAT"
    std::string shown;          // the host path below the directory, printable
    std::filesystem::path path; // on the host
    uint64_t size = 0;          // from the directory, before any of it is read
    std::string problem;        // why it cannot be packed, or empty
};

struct Inputs {
    std::vector<InputFile> files; // sorted by entry name
    std::vector<std::string> empty_directories;
    // Directories below the top one that could not be read, each as the
    // problem it makes ("SUB/: a directory that cannot be read ...").
    std::vector<std::string> unreadable_directories;
};

// Everything below directory. The DOS path limit, which depends on the
// install path, is checked by the caller. Symbolic links are not followed: one is an
// input with a problem of its own, like anything that is not a regular file.
// A top directory that cannot be read is a Failure in the packer's words.
Inputs collect_inputs(const std::filesystem::path& directory);

} // namespace pack
