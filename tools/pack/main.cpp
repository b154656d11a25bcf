// ostrin-pack: makes the installer's SETUP.EXE from a directory of files and
// inspects, tests, extracts or converts the archive inside one.
#include "commands.h"
#include "pack_util.h"

#include <cstdio>
#include <cstring>

static const char USAGE[] =
    "usage: ostrin-pack COMMAND ...\n"
    "\n"
    "  build -o SETUP.EXE [--stub FILE] [--store] [--level N] [--list ORDER.TXT] DIR\n"
    "        pack the files below DIR behind the installer program FILE (default: the\n"
    "        DOS build's STUB.EXE when built, else a minimal MZ program); --store keeps\n"
    "        every file unpacked, --level 1 (fast, default) or 2 (stronger, slower),\n"
    "        --list takes the entries and their order from ORDER.TXT (one name a line)\n"
    "  list FILE           names, methods, sizes, ratios and CRCs of the entries\n"
    "  test FILE           unpack every entry in memory and check its CRC-16\n"
    "  extract FILE DIR    unpack every entry below DIR\n"
    "  lzh FILE OUT.LZH    the same packed streams as a standard LHA archive\n"
    "\n"
    "exit codes: 0 success, 1 a failure (bad archive, CRC mismatch, I/O), 2 bad usage\n";

int main(int argc, char** argv) {
    using namespace pack;
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        std::fputs(USAGE, argc < 2 ? stderr : stdout);
        return argc < 2 ? EXIT_USAGE : EXIT_OK;
    }
    std::string command = argv[1];
    Args args(argv + 2, argv + argc);
    try {
        if (command == "build")
            return command_build(args);
        if (command == "list")
            return command_list(args);
        if (command == "test")
            return command_test(args);
        if (command == "extract")
            return command_extract(args);
        if (command == "lzh")
            return command_lzh(args);
        throw Failure("unknown command '" + command + "' (see ostrin-pack --help)", EXIT_USAGE);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "ostrin-pack %s: %s\n", command.c_str(), failure.what());
        return failure.code;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ostrin-pack %s: %s\n", command.c_str(), error.what());
        return EXIT_FAIL;
    }
}
