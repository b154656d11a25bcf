/*
 * Walks a directory tree and turns what it finds into a sorted list of inputs, with the trouble
 * met on the way noted beside them. collect_inputs checks the top directory, walk descends
 * recursively, and file_problem judges one item at a time. The levels of the walk share one Inputs
 * and one map from DOS name to list index, which is how two files with the same DOS name are
 * found. Sorting has to wait until the walk is over, because those indexes refer to the unsorted
 * list.
 */
#include "build_inputs.h"

#include "dos_name.h"
#include "pack_util.h"

#include <algorithm>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace pack {

static std::string file_problem(const fs::directory_entry& item, const std::string& name,
                                uint64_t& size) {
    // The link test comes first because is_regular_file follows a link and would accept one that
    // leads to a regular file.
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

// "permission denied" from the system's "Permission denied".
static std::string reason(const std::error_code& error) {
    std::string text = error.message();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// One directory's entries: files become inputs, directories are walked in
// turn. A directory that cannot be read is a problem of its own, reported
// with the others, since nothing below it can be packed.
static void walk(const fs::path& top, const fs::path& directory, Inputs& inputs,
                 std::map<std::string, size_t>& by_name) {
    // Lexically: fs::relative would resolve a symbolic link to its target.
    std::string here = directory.lexically_relative(top).generic_string();
    std::error_code error;
    fs::directory_iterator it(directory, error);
    bool empty = true;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        empty = false;
        const fs::directory_entry& item = *it;
        std::string relative = item.path().lexically_relative(top).generic_string();
        if (item.is_directory() && !item.is_symlink()) {
            walk(top, item.path(), inputs, by_name);
            continue;
        }
        InputFile file;
        file.name = entry_name_from_host(relative);
        file.shown = printable(relative);
        file.path = item.path();
        file.problem = file_problem(item, file.name, file.size);
        // The first file to claim a DOS name keeps it, even if it has a problem of its own; a
        // later one that is otherwise fine is told which file it clashes with. The number stored
        // is the index this file gets from the push_back below.
        auto [known, added] = by_name.emplace(file.name, inputs.files.size());
        if (!added && file.problem.empty())
            file.problem = "the same DOS name " + printable(file.name) + " as " +
                           inputs.files[known->second].shown;
        inputs.files.push_back(file);
    }
    // An error from opening the directory or from a later step ends the loop, and entries found
    // before it stay listed. It is fatal only for the top directory, whose path relative to itself
    // is ".".
    if (error) {
        if (here == ".")
            throw Failure(directory.string() + " cannot be read: " + reason(error));
        inputs.unreadable_directories.push_back(printable(here) +
                                                "/: a directory that cannot be "
                                                "read (" +
                                                reason(error) +
                                                "), so nothing below it can be packed");
    } else if (empty && here != ".") {
        inputs.empty_directories.push_back(printable(here) + "/");
    }
}

Inputs collect_inputs(const fs::path& directory) {
    if (!fs::is_directory(directory))
        throw Failure(directory.string() + " is not a directory");
    Inputs inputs;
    std::map<std::string, size_t> by_name;
    walk(directory, directory, inputs, by_name);
    std::sort(inputs.files.begin(), inputs.files.end(),
              [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
    std::sort(inputs.empty_directories.begin(), inputs.empty_directories.end());
    std::sort(inputs.unreadable_directories.begin(), inputs.unreadable_directories.end());
    return inputs;
}

} // namespace pack
