// The names an archive entry may carry: relative DOS paths whose parts are
// 8.3 names, upper case, joined by backslashes.
#pragma once

#include <string>

namespace pack {

// Empty when name is a safe entry name, else why it is not. The packer
// writes upper-case names only; DOS itself takes lower case as upper.
std::string entry_name_problem(const std::string& name, bool upper_case_only = true);

// A host relative path ("sub/file.txt") as an entry name ("SUB\FILE.TXT").
std::string entry_name_from_host(const std::string& relative);

} // namespace pack
