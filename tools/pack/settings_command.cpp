// ostrin-pack settings, and the settings build writes into the installer.
#include "archive_format.h"
#include "archive_reader.h"
#include "commands.h"
#include "settings_file.h"

#include <cstdio>

namespace pack {

// Gives the record's offset or throws. Only a failure of load_image_end gets the name put in front
// here; a Failure from find_settings passes through as it was thrown.
static size_t settings_offset(const Bytes& exe, const std::string& name) {
    uint32_t image_end = 0;
    try {
        image_end = load_image_end(exe);
    } catch (const Failure& failure) {
        throw Failure(name + ": " + failure.what());
    }
    // The search stops at the end of the load image, so the bytes of an archive behind it are not
    // taken for a record.
    std::optional<size_t> offset = find_settings(exe, image_end);
    if (!offset)
        throw Failure(name + " holds no installer settings: it is no installer this packer made");
    return *offset;
}

// Replaces the record inside exe in place. The bytes change only in the last statement, so a
// Failure thrown by an earlier step leaves exe as it was passed.
void write_installer_settings(Bytes& exe, const std::string& stub_name,
                              const std::string& settings_file, uint64_t total_bytes) {
    // Must come before the cast to 32 bits at the end: a sum of 4294967296 would be stored as 0.
    if (total_bytes > UINT32_MAX)
        throw Failure("the files add up to more than 4 GB, more than the installer can count");
    size_t offset = settings_offset(exe, "stub " + stub_name);
    Settings settings;
    if (settings_file.empty()) {
        settings = decompose_settings(settings_at(exe, offset));
        // Without a settings file the stub's own values are kept, except for a fixed space figure:
        // the requirement then follows the files packed now.
        settings.required_auto = true;
    } else {
        settings = read_settings_file(settings_file);
    }
    std::string warning = required_bytes_warning(settings, total_bytes);
    if (!warning.empty())
        std::fprintf(stderr, "ostrin-pack build: warning: %s\n", warning.c_str());
    put_settings(exe, offset, compose_settings(settings, static_cast<uint32_t>(total_bytes)));
}

// Empty also when the image holds no record. The stored total is compared with the sum as 64 bits,
// so a sum past 4 GB cannot match by wrapping round.
std::string total_bytes_problem(const Bytes& load_image, uint64_t entries_sum) {
    std::optional<size_t> offset = find_settings(load_image, load_image_end(load_image));
    if (!offset)
        return "";
    uint32_t total = settings_at(load_image, *offset).total_bytes;
    if (total == entries_sum)
        return "";
    return "settings: total_bytes is " + std::to_string(total) + ", but the entries add up to " +
           std::to_string(entries_sum) + " bytes: the overall percentage would not end at 100%";
}

// The entries' unpacked sizes added up, or nothing for a bare program with
// no archive behind its load image (a stub).
static std::optional<uint64_t> entries_sum(const std::string& name, const Bytes& exe) {
    if (exe.size() <= load_image_end(exe))
        return std::nullopt;
    ArchiveReader reader(name);
    ArchiveEntry entry;
    uint64_t sum = 0;
    while (reader.next(entry))
        sum += entry.unpacked_size;
    // An archive without entries gives 0, which is still compared with the record; only the empty
    // optional skips that comparison.
    return sum;
}

static int command_settings(const CommandLine& line) {
    const std::string& name = line.operands[0];
    Bytes exe = read_file(name);
    size_t offset = settings_offset(exe, name);
    InstallerSettings record = settings_at(exe, offset);
    // The figure the percentages count against, against the archive; said
    // first, since a record whose total was changed by hand no longer reads
    // back either.
    std::optional<uint64_t> sum = entries_sum(name, exe);
    std::string problem = sum ? total_bytes_problem(exe, *sum) : "";
    if (problem.empty()) {
        std::fputs(format_settings(decompose_settings(record), record.total_bytes).c_str(), stdout);
        return EXIT_OK;
    }
    std::fprintf(stderr, "ostrin-pack settings: %s\n", problem.c_str());
    // The values are still printed after a mismatch when the record reads back. A Failure here is
    // caught so that it adds a second message and the command still ends with EXIT_FAIL.
    try {
        std::fputs(format_settings(decompose_settings(record), record.total_bytes).c_str(), stdout);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "ostrin-pack settings: %s\n", failure.what());
    }
    return EXIT_FAIL;
}

const CommandSpec SETTINGS_COMMAND = {
    .name = "settings",
    .synopsis = "settings SETUP.EXE",
    .summary = "print the installer's settings as a file build --settings reads",
    .details = "The title, the game's name, the default path, the launcher, the copyright row,\n"
               "the free space required and whether boot files and music are on: edit the\n"
               "output and build with --settings=FILE to make an installer for another game.\n",
    .min_operands = 1,
    .max_operands = 1,
    .options = {},
    .run = command_settings,
};

} // namespace pack
