// Where the host programs find the files they carry with them: the DOS
// installer program, the demo installer, the helpers of the DOS machines.
#pragma once

#include <string>

// The directory an installed program keeps them in: PREFIX/share/ostrin,
// found from the program's own place (PREFIX/bin), so that an install
// under DESTDIR or a moved prefix works alike.
std::string installed_data_directory();

// The file name from the installed data directory when it is there, else
// build_path (the file the build tree made) when that exists; empty when
// neither does.
std::string data_file(const std::string& name, const std::string& build_path);
