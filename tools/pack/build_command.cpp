// ostrin-pack build: the files of a directory packed behind the stub.
#include "archive_format.h"
#include "codec.h"
#include "commands.h"
#include "dos_name.h"
#include "lh5_encoder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace pack {

struct BuildOptions {
    std::string output;
    std::string stub;
    std::string list;
    std::string settings;
    std::string directory;
    bool store = false;
    int level = 1;
};

static BuildOptions build_options(const CommandLine& line) {
    BuildOptions options;
    options.output = line.value("output");
    options.stub = line.value("stub");
    options.list = line.value("list");
    options.settings = line.value("settings");
    options.store = line.has("store");
    options.directory = line.operands[0];
    std::string level = line.value("level", "1");
    if (level != "1" && level != "2")
        throw Failure("--level takes 1 or 2", EXIT_USAGE);
    options.level = level[0] - '0';
    if (options.output.empty())
        throw Failure("needs -o SETUP.EXE, the installer to write", EXIT_USAGE);
    return options;
}

// Entry name -> host path of every regular file below directory.
static std::map<std::string, fs::path> collect_files(const fs::path& directory) {
    if (!fs::is_directory(directory))
        throw Failure(directory.string() + " is not a directory");
    std::map<std::string, fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(directory)) {
        if (!item.is_regular_file())
            continue;
        std::string relative = fs::relative(item.path(), directory).generic_string();
        std::string name = entry_name_from_host(relative);
        std::string problem = entry_name_problem(name);
        if (!problem.empty())
            throw Failure(relative + ": cannot be an entry name: " + problem);
        if (!files.emplace(name, item.path()).second)
            throw Failure(relative + ": two files have the DOS name " + name);
    }
    return files;
}

// The entries in the order the list file gives; unlisted files are left out.
static std::vector<std::string> listed_order(const std::string& list_path,
                                             const std::map<std::string, fs::path>& files) {
    Bytes text = read_file(list_path);
    std::vector<std::string> order;
    std::string line;
    text.push_back('\n');
    for (uint8_t c : text) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty() && line[0] != '#') {
            std::string name = entry_name_from_host(line);
            if (!files.count(name))
                throw Failure(list_path + ": " + line + " is not a file below the directory");
            if (std::find(order.begin(), order.end(), name) != order.end())
                throw Failure(list_path + ": " + line + " is listed twice");
            order.push_back(name);
        }
        line.clear();
    }
    for (const auto& [name, path] : files)
        if (std::find(order.begin(), order.end(), name) == order.end())
            std::fprintf(stderr, "ostrin-pack build: warning: %s is not in %s, left out\n",
                         name.c_str(), list_path.c_str());
    return order;
}

static Bytes load_stub(const std::string& requested) {
    std::string path = requested;
#ifdef OSTRIN_DEFAULT_STUB
    if (path.empty() && fs::exists(OSTRIN_DEFAULT_STUB))
        path = OSTRIN_DEFAULT_STUB;
#endif
    if (path.empty())
        return minimal_stub();
    Bytes stub = read_file(path);
    try {
        stub.resize(load_image_end(stub));
    } catch (const Failure& failure) {
        throw Failure("stub " + path + ": " + failure.what());
    }
    return stub;
}

static int command_build(const CommandLine& line) {
    BuildOptions options = build_options(line);
    auto files = collect_files(options.directory);
    std::vector<std::string> order;
    if (!options.list.empty())
        order = listed_order(options.list, files);
    else
        for (const auto& [name, path] : files)
            order.push_back(name);

    Bytes out = load_stub(options.stub);
    uint64_t total_unpacked = 0, total_packed = 0;
    for (const std::string& name : order) {
        Bytes data = read_file(files[name].string());
        if (data.size() > UINT32_MAX)
            throw Failure(name + ": larger than 4 GB");
        Bytes packed;
        char method = METHOD_STORED;
        if (!options.store) {
            packed = lh5_encode(data.data(), data.size(), options.level);
            if (packed.size() < data.size())
                method = METHOD_LH5;
        }
        const Bytes& body = method == METHOD_LH5 ? packed : data;
        Bytes header =
            entry_header_bytes(name, method, static_cast<uint32_t>(body.size()),
                               static_cast<uint32_t>(data.size()), crc16(data.data(), data.size()));
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), body.begin(), body.end());
        total_unpacked += data.size();
        total_packed += body.size();
    }
    out.push_back(0); // end marker
    write_installer_settings(out, options.stub.empty() ? "STUB.EXE" : options.stub,
                             options.settings, total_unpacked);
    write_file(options.output, out);
    std::printf("%s: %zu entries, %llu bytes packed into %llu\n", options.output.c_str(),
                order.size(), static_cast<unsigned long long>(total_unpacked),
                static_cast<unsigned long long>(total_packed));
    return EXIT_OK;
}

const CommandSpec BUILD_COMMAND = {
    .name = "build",
    .synopsis = "build -o SETUP.EXE [--settings FILE] [--stub FILE] [--store] [--level N] "
                "[--list ORDER.TXT] DIR",
    .summary = "pack the files below DIR behind the installer program",
    .details = "Every file below DIR becomes an entry named by its relative path, in upper case\n"
               "with backslashes, sorted by name or in the order of --list. Each is packed with\n"
               "the lh5 encoder, or stored when that is not smaller.\n",
    .min_operands = 1,
    .max_operands = 1,
    .options =
        {
            {"output", 'o', "SETUP.EXE", "the installer to write"},
            {"stub", 0, "FILE",
             "the installer program (default: the DOS build's STUB.EXE when built, else a "
             "minimal MZ program)"},
            {"store", 0, nullptr, "keep every file unpacked"},
            {"level", 0, "N", "1 (fast, the default) or 2 (stronger, slower)"},
            {"list", 0, "ORDER.TXT",
             "the entries and their order, one name a line; files not listed are left out"},
            {"settings", 0, "FILE",
             "the installer's texts and figures (ostrin-pack settings prints a SETUP.EXE's); "
             "without it the stub's, with required_bytes = auto"},
        },
    .run = command_build,
};

} // namespace pack
