/*
 * Finds a data file at run time, first in the tree the running program was installed to and then
 * at a build path, with an empty string meaning not found.
 */
#include "data_files.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string installed_data_directory() {
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return "";
    }
    return (program.parent_path().parent_path() / "share" / "ostrin").string();
}

std::string data_file(const std::string& name, const std::string& build_path) {
    std::error_code error;
    std::string directory = installed_data_directory();
    if (!directory.empty()) {
        fs::path installed = fs::path(directory) / name;
        // With the error argument, a failed lookup yields false instead of throwing, so build_path
        // still gets its turn.
        if (fs::is_regular_file(installed, error)) {
            return installed.string();
        }
    }
    if (!build_path.empty() && fs::is_regular_file(build_path, error)) {
        return build_path;
    }
    return "";
}
