#include "build_inputs.h"

#include "dos_name.h"
#include "pack_util.h"

#include <algorithm>
#include <map>

namespace fs = std::filesystem;

namespace pack {

static std::string file_problem(const fs::directory_entry& item, const std::string& name,
                                uint64_t& size) {
    if (item.is_symlink())
        return "a symbolic link; the packer takes regular files only (copy the file in)";
    if (!item.is_regular_file())
        return "not a regular file";
    size = item.file_size();
    if (size > UINT32_MAX)
        return std::to_string(size) + " bytes; an entry holds at most 4 GB (" +
               std::to_string(UINT32_MAX) + " bytes)";
    std::string problem = entry_name_problem(name);
    return problem;
}

Inputs collect_inputs(const fs::path& directory) {
    if (!fs::is_directory(directory))
        throw Failure(directory.string() + " is not a directory");
    Inputs inputs;
    std::map<std::string, size_t> by_name;
    for (auto it = fs::recursive_directory_iterator(directory); it != fs::end(it); ++it) {
        const fs::directory_entry& item = *it;
        // Lexically: fs::relative would resolve a symbolic link to its target.
        std::string relative = item.path().lexically_relative(directory).generic_string();
        if (item.is_directory() && !item.is_symlink()) {
            if (fs::is_empty(item.path()))
                inputs.empty_directories.push_back(printable(relative) + "/");
            continue;
        }
        InputFile file;
        file.name = entry_name_from_host(relative);
        file.shown = printable(relative);
        file.path = item.path();
        file.problem = file_problem(item, file.name, file.size);
        auto [known, added] = by_name.emplace(file.name, inputs.files.size());
        if (!added && file.problem.empty())
            file.problem = "the same DOS name " + printable(file.name) + " as " +
                           inputs.files[known->second].shown;
        inputs.files.push_back(file);
    }
    std::sort(inputs.files.begin(), inputs.files.end(),
              [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
    std::sort(inputs.empty_directories.begin(), inputs.empty_directories.end());
    return inputs;
}

} // namespace pack
