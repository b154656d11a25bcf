// ostrin-pack build: the files of a directory packed behind the stub.
#include "archive_format.h"
#include "build_inputs.h"
#include "commands.h"
#include "disk_set.h"
#include "dos_name.h"
#include "entry_packer.h"
#include "settings_file.h"

#include "data_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace pack {

// The command line after checking. An empty stub, list or settings means the option was not given,
// and format counts only when disks is set.
struct BuildOptions {
    std::string output;
    std::string stub;
    std::string list;
    std::string settings;
    std::string directory;
    bool store = false;
    int level = 1;
    bool disks = false; // output is a directory for a disk set
    DiskFormat format{};
    bool images = false;
};

// Checks the options against each other before the input directory is looked at, so a usage error
// costs no work and leaves nothing behind.
static BuildOptions build_options(const CommandLine& line) {
    BuildOptions options;
    options.output = line.value("output");
    options.stub = line.value("stub");
    options.list = line.value("list");
    options.settings = line.value("settings");
    options.store = line.has("store");
    options.directory = line.operands[0];
    std::string level = line.value("level", "1");
    // Compared as text, so "01" or "1x" is refused and the digit below can only give 1 or 2.
    if (level != "1" && level != "2")
        throw Failure("--level takes 1 or 2", EXIT_USAGE);
    options.level = level[0] - '0';
    if (options.output.empty())
        throw Failure(line.has("disks") ? "needs -o OUTDIR, the directory for the disks"
                                        : "needs -o SETUP.EXE, the installer to write",
                      EXIT_USAGE);
    options.disks = line.has("disks");
    if (options.disks)
        options.format = disk_format(line.value("disks"));
    options.images = line.has("images");
    if (options.images && !options.disks)
        throw Failure("--images needs --disks=SIZE", EXIT_USAGE);
    // A format given as a byte count has no diskette size in kilobytes, and an image needs one.
    if (options.images && options.format.kilobytes == 0)
        throw Failure("--images needs a diskette size (360, 720, 1200, 1440 or 2880), not a byte "
                      "count",
                      EXIT_USAGE);
    return options;
}

// What the inputs a person names may hold: a list of entries is a line per
// file (100,000 files fit many times over); a stub is a DOS program, its
// load image at most 1 MB, perhaps with an earlier archive behind it.
static const uint64_t LIST_FILE_MOST = 16 << 20, STUB_FILE_MOST = 256 << 20;

// The entries in the order the list file gives; files not listed are left
// out with a warning.
static std::vector<const InputFile*> listed_order(const std::string& list_path,
                                                  const Inputs& inputs,
                                                  std::vector<std::string>& problems) {
    // The map and the returned order point into inputs.files, so inputs must outlive both and its
    // vector must not change meanwhile.
    std::map<std::string, const InputFile*> by_name;
    for (const InputFile& file : inputs.files)
        by_name.emplace(file.name, &file);
    Bytes text = read_input_file(list_path, LIST_FILE_MOST, "list of entries");
    std::vector<const InputFile*> order;
    std::string line;
    // Ends a last line that has no newline of its own; after one that has, it only adds an empty
    // line, which is skipped.
    text.push_back('\n');
    for (uint8_t c : text) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        // Trims the carriage return of a DOS text file and trailing blanks. Leading blanks stay,
        // so # opens a comment only in the first column.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (!line.empty() && line[0] != '#') {
            // The line goes through the same naming as the entries before the lookup. Wrong and
            // repeated lines are collected, not thrown, so that one run names them all.
            auto found = by_name.find(entry_name_from_host(line));
            if (found == by_name.end())
                problems.push_back(list_path + ": " + printable(line) +
                                   " is not a file below the directory");
            else if (std::find(order.begin(), order.end(), found->second) != order.end())
                problems.push_back(list_path + ": " + printable(line) + " is listed twice");
            else
                order.push_back(found->second);
        }
        line.clear();
    }
    // Files are told apart by address, so the loop variable must stay a reference: a copy would
    // never be found in order.
    for (const InputFile& file : inputs.files)
        if (std::find(order.begin(), order.end(), &file) == order.end())
            std::fprintf(stderr, "ostrin-pack build: warning: %s is not in %s, left out\n",
                         printable(file.name).c_str(), list_path.c_str());
    return order;
}

// The stub's load image: an MZ program whose header and page counts fit in
// the file. Anything behind the load image is dropped.
static Bytes load_stub(const std::string& requested) {
    // An installed packer takes the installed program, one in the build
    // tree the build's.
    std::string path = requested.empty() ? data_file("STUB.EXE", OSTRIN_DEFAULT_STUB) : requested;
    // With no stub named and none found by data_file, the minimal program stands in.
    if (path.empty())
        return minimal_stub();
    Bytes stub = read_input_file(path, STUB_FILE_MOST, "stub");
    try {
        stub.resize(load_image_end(stub));
        // The header size is stored in paragraphs of 16 bytes. The fixed MZ fields take 28 bytes,
        // so a header of one paragraph (16) is refused and one of two (32) passes, provided the
        // load image is that long.
        uint32_t header_bytes = uint32_t{get16(&stub[8])} * 16;
        if (header_bytes < 28 || header_bytes > stub.size())
            throw Failure("MZ header of " + std::to_string(header_bytes) +
                          " bytes does not fit its load image of " + std::to_string(stub.size()));
    } catch (const Failure& failure) {
        // Catches both the failure of load_image_end and the one thrown just above, to put the
        // stub's path in front of either.
        throw Failure("stub " + path + " is not a whole MZ load image: " + failure.what());
    }
    return stub;
}

// True when path is directory or lies below it, as far as the file system
// can tell before the path exists.
static bool inside(const fs::path& path, const fs::path& directory) {
    // weakly_canonical resolves the part of a path that exists and tidies the rest, so an output
    // yet to be made can be compared too.
    fs::path dir = fs::weakly_canonical(directory);
    fs::path full = fs::weakly_canonical(fs::absolute(path));
    // Compares whole path components, not characters: with /a/game as the directory, /a/game/out
    // uses up dir and is inside, while /a/game2 differs at the last component and is not.
    auto [d, f] = std::mismatch(dir.begin(), dir.end(), full.begin(), full.end());
    return d == dir.end();
}

// Gathers the inputs and their problems first and opens the output only when there are none. The
// file is then laid out as ArchiveReader walks it: load image, entries, end marker.
static int command_build(const CommandLine& line) {
    BuildOptions options = build_options(line);
    if (inside(options.output, options.directory))
        throw Failure("the output " + options.output + " lies inside " + options.directory +
                      ": it would be packed into the next build or replace an input; write it "
                      "elsewhere");
    Inputs inputs = collect_inputs(options.directory);
    std::vector<std::string> problems = inputs.unreadable_directories;
    // Pointers into inputs.files, used until pack_entries is done.
    std::vector<const InputFile*> order;
    if (!options.list.empty())
        order = listed_order(options.list, inputs, problems);
    else
        for (const InputFile& file : inputs.files)
            order.push_back(&file);
    for (const std::string& directory : inputs.empty_directories)
        std::fprintf(stderr,
                     "ostrin-pack build: warning: %s is an empty directory, which the archive "
                     "cannot hold: left out\n",
                     directory.c_str());

    // Each directory must fit DOS's path limit under the path the installer
    // offers; then a name also stays far below the 255 bytes of a header.
    Bytes stub = load_stub(options.stub);
    // A settings file replaces the stub's settings, so the names are measured against the path it
    // offers, not the one still in the stub.
    std::string install_path = options.settings.empty()
                                   ? default_install_path(stub)
                                   : read_settings_file(options.settings).default_path;
    uint64_t total = 0;
    for (const InputFile* file : order) {
        // At most one message a file: the path is checked only when collecting the file found
        // nothing wrong.
        std::string problem = file->problem;
        if (problem.empty())
            problem = dos_path_problem(file->name, install_path);
        if (!problem.empty())
            problems.push_back(file->shown + ": " + problem);
        // The total goes into the installer's settings and is also what the progress display
        // counts towards.
        total += file->size;
    }
    // An installer of nothing is a wrong directory or list, not a game.
    if (order.empty() && problems.empty())
        problems.push_back(options.list.empty() ? options.directory + ": no file to pack below it"
                                                : options.list + ": lists no file to pack");
    // Prints each problem on its own line before the one Failure that ends the build, so that a
    // person can mend them together.
    if (!problems.empty()) {
        for (const std::string& problem : problems)
            std::fprintf(stderr, "ostrin-pack build: %s\n", problem.c_str());
        throw Failure(std::to_string(problems.size()) + " input" +
                      (problems.size() == 1 ? "" : "s") + " refused; nothing written");
    }

    // The sizes are known before any file is read (and checked as each is),
    // so the settings, with a required size of auto, go in first.
    write_installer_settings(stub, options.stub.empty() ? "STUB.EXE" : options.stub,
                             options.settings, total);
    // A disk set is packed whole first, beside the disks, then cut.
    std::string whole = options.output;
    if (options.disks) {
        std::error_code error;
        fs::create_directories(options.output, error);
        // This test decides, not the error of the call before, which it overwrites.
        if (!fs::is_directory(options.output, error))
            throw Failure("cannot make the directory " + options.output);
        whole = (fs::path(options.output) / "SETUP.EXE.whole").string();
    }
    // The installer appears under its name only with commit(); a failure while packing leaves no
    // half-written one there.
    OutputFile out(whole);
    out.write(stub);
    PackTotals totals;
    {
        // The block ends the progress display before the summary is printed.
        Progress progress("ostrin-pack build", total);
        totals = pack_entries(order, {options.store, options.level}, out, progress);
    }
    // A header size of zero, at which next() returns false; without it the walk would fail at the
    // end of the file.
    out.write(Bytes{0}); // end marker
    out.commit();
    if (options.disks) {
        // Removes the uncut installer however this branch is left, by return or by exception. The
        // form of remove with an error code is used because a destructor must not throw.
        struct Removed {
            std::string path;
            ~Removed() {
                std::error_code error;
                fs::remove(path, error);
            }
        } removed{whole};
        // Searched in the stub in memory, which already carries the new settings. The uncut file
        // begins with these same bytes, so the offset holds there as well.
        std::optional<size_t> at = find_settings(stub, stub.size());
        if (!at)
            throw Failure("the stub holds no settings record, which a disk set needs for its "
                          "number of disks");
        std::string launcher = decompose_settings(settings_at(stub, *at)).launcher;
        // The launcher's name is passed without its extension: GAME.EXE gives GAME. With no dot,
        // find returns npos and substr keeps the whole name.
        DiskSetPlan plan = write_disk_set(whole, stub.size(), *at, options.format, options.output,
                                          options.images, launcher.substr(0, launcher.find('.')));
        std::printf(
            "%s: %zu entries, %llu bytes packed into %llu, on %u disk%s of %lu bytes\n",
            options.output.c_str(), order.size(), static_cast<unsigned long long>(totals.unpacked),
            static_cast<unsigned long long>(totals.packed), plan.disk_count,
            plan.disk_count == 1 ? "" : "s", static_cast<unsigned long>(options.format.free_bytes));
        return EXIT_OK;
    }
    std::printf("%s: %zu entries, %llu bytes packed into %llu\n", options.output.c_str(),
                order.size(), static_cast<unsigned long long>(totals.unpacked),
                static_cast<unsigned long long>(totals.packed));
    return EXIT_OK;
}

// The long names here are the ones build_options asks for and must change together with it. An
// option without an argument name, such as store, is a switch asked for with has(); disks takes a
// value and is asked for both ways. min_operands of 1 is what lets build_options read operands[0].
const CommandSpec BUILD_COMMAND = {
    .name = "build",
    .synopsis = "build -o SETUP.EXE [--settings FILE] [--stub FILE] [--store] [--level N] "
                "[--list ORDER.TXT] [--disks=SIZE [--images]] DIR",
    .summary = "pack the files below DIR behind the installer program",
    .details = "Every file below DIR becomes an entry named by its relative path, in upper case\n"
               "with backslashes, sorted by name or in the order of --list. Each is packed with\n"
               "the lh5 encoder, or stored when that is not smaller.\n"
               "With --disks=SIZE, -o names a directory that receives the installer cut for a\n"
               "set of disks: DISK1/SETUP.EXE, DISK2/SETUP.002 and so on, each fitting the free\n"
               "space of a formatted disk; the installer asks for each disk in turn.\n",
    .min_operands = 1,
    .max_operands = 1,
    .options =
        {
            {"output", 'o', "SETUP.EXE", "the installer to write (with --disks: OUTDIR)"},
            {"stub", 0, "FILE",
             "the installer program (default: the installed STUB.EXE, else the DOS build's "
             "when built, else a minimal MZ program)"},
            {"store", 0, nullptr, "keep every file unpacked"},
            {"level", 0, "N", "1 (fast, the default) or 2 (stronger, slower)"},
            {"list", 0, "ORDER.TXT",
             "the entries and their order, one name a line; files not listed are left out"},
            {"settings", 0, "FILE",
             "the installer's texts and figures (ostrin-pack settings prints a SETUP.EXE's); "
             "without it the stub's, with required_bytes = auto"},
            {"disks", 0, "SIZE",
             "a set of disks: 360, 720, 1200, 1440 or 2880 (KB diskettes) or the bytes free on "
             "each disk; -o is then a directory"},
            {"images", 0, nullptr,
             "with --disks, also OUTDIR/DISKn.IMG: formatted diskette images (mkfs.fat, mcopy)"},
        },
    .run = command_build,
};

} // namespace pack
