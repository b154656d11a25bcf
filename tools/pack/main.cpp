// ostrin-pack: makes the installer's SETUP.EXE from a directory of files and
// inspects, tests, extracts or converts the archive inside one.
#include "commands.h"
#include "pack_util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace pack;

// The order here is the order of the help listing. find_command and the suggestion for a mistyped
// name search this table too, so a command missing from it cannot be run.
static const CommandSpec* const COMMANDS[] = {
    &BUILD_COMMAND, &LIST_COMMAND, &TEST_COMMAND, &EXTRACT_COMMAND, &LZH_COMMAND, &SETTINGS_COMMAND,
};

static const char EXIT_CODES[] =
    "exit codes: 0 success; 1 a failure (a damaged archive, an entry the installer would not\n"
    "install intact, a refused input file, an I/O error); 2 bad usage\n";

static void print_overview(FILE* out) {
    std::fputs("usage: ostrin-pack COMMAND [OPTIONS] OPERANDS...\n"
               "       ostrin-pack COMMAND --help | --help | --version\n\n"
               "Makes the Ostrin installer's SETUP.EXE and inspects the archive inside one.\n\n",
               out);
    for (const CommandSpec* command : COMMANDS)
        std::fprintf(out, "  %s\n        %s\n", command->synopsis, command->summary);
    std::fprintf(out, "\n%s", EXIT_CODES);
}

static const CommandSpec* find_command(const char* name) {
    for (const CommandSpec* command : COMMANDS)
        if (!std::strcmp(command->name, name))
            return command;
    return nullptr;
}

int main(int argc, char** argv) {
    // Without arguments the usage text is an error and goes to stderr; asked for, it goes to
    // stdout with success, so it can be piped.
    if (argc < 2) {
        print_overview(stderr);
        return EXIT_USAGE;
    }
    const char* first = argv[1];
    if (!std::strcmp(first, "--help") || !std::strcmp(first, "-h") || !std::strcmp(first, "help")) {
        print_overview(stdout);
        return EXIT_OK;
    }
    if (!std::strcmp(first, "--version")) {
        std::printf("ostrin-pack %s\n", OSTRIN_VERSION);
        return EXIT_OK;
    }
    const CommandSpec* command = find_command(first);
    if (!command) {
        std::vector<std::string> names;
        for (const CommandSpec* known : COMMANDS)
            names.push_back(known->name);
        std::string nearest = nearest_name(first, names);
        std::fprintf(stderr, "ostrin-pack: unknown command '%s'%s\nTry 'ostrin-pack --help'.\n",
                     printable(first).c_str(),
                     nearest.empty() ? "" : ("; did you mean '" + nearest + "'?").c_str());
        return EXIT_USAGE;
    }
    try {
        bool help = false;
        // argc is at least 2 here, so the range is valid and merely empty when nothing follows the
        // command's name.
        std::vector<std::string> args(argv + 2, argv + argc);
        CommandLine line = parse_command_line(*command, args, help);
        // Looked at before run, so asking for help does none of the command's work.
        if (help) {
            std::fputs(command_help(*command).c_str(), stdout);
            return EXIT_OK;
        }
        // The code is held back until stdout has been flushed: the flush at normal exit would come
        // too late to change it. ferror also catches a write that failed earlier.
        int code = command->run(line);
        // A listing or a settings file redirected to a full disk is a
        // failure, not a success with half the text.
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw Failure(std::string("cannot write the output: ") + std::strerror(errno));
        return code;
    } catch (const Failure& failure) {
        // One line for each problem, each with the command's name.
        std::string text = failure.what();
        // For "a\nb" the passes print [0, 1) and [2, 3), then start is 4 and the loop ends. The
        // min turns npos into the end of the text for the last line, and an empty message still
        // prints one line.
        for (size_t start = 0; start <= text.size();) {
            size_t end = std::min(text.find('\n', start), text.size());
            std::fprintf(stderr, "ostrin-pack %s: %s\n", command->name,
                         text.substr(start, end - start).c_str());
            start = end + 1;
        }
        if (failure.code == EXIT_USAGE)
            std::fprintf(stderr, "Try 'ostrin-pack %s --help'.\n", command->name);
        return failure.code;
    } catch (const std::exception& error) {
        // Exceptions of the standard library, such as bad_alloc, end here as a plain failure.
        std::fprintf(stderr, "ostrin-pack %s: %s\n", command->name, error.what());
        return EXIT_FAIL;
    }
}
