// The names an archive entry may carry: relative DOS paths whose parts are
// 8.3 names, upper case, joined by backslashes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// Empty when name is a safe entry name, else why it is not. The packer
// writes upper-case names only; DOS itself takes lower case as upper.
std::string entry_name_problem(const std::string& name, bool upper_case_only = true);

// The install path the installer offers, e.g. "C:\GAMES\OSTRIN2\": the
// one in the settings of the installer's load image, or the catalogue's.
std::string default_install_path();
std::string default_install_path(const std::vector<uint8_t>& load_image);

// Empty when the directories of name fit DOS's path limit below
// install_path (ending in a backslash), else why not: DOS keeps a
// directory's full path, drive included, in 66 characters.
std::string dos_path_problem(const std::string& name, const std::string& install_path);

// A host relative path ("sub/file.txt") as an entry name ("SUB\FILE.TXT").
std::string entry_name_from_host(const std::string& relative);

} // namespace pack
