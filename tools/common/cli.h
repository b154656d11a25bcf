// The command lines of the host programs (each ostrin-pack command, and
// ostrin-setup as one command): a command declares its options and operands
// once; the parser, its --help and the usage errors follow from that
// declaration.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace pack {

using Args = std::vector<std::string>;

struct OptionSpec {
    const char* name;       // the long name without "--", e.g. "stub"
    char short_name;        // e.g. 'o', or 0
    const char* value_name; // e.g. "FILE" for an option that takes a value, nullptr for a flag
    const char* help;
};

// A command line as parsed against its command's options.
struct CommandLine {
    std::map<std::string, std::string> values; // by long name, the last given; a flag's is empty
    std::vector<std::pair<std::string, std::string>> given; // every option and value, in order
    std::vector<std::string> operands;
    bool has(const std::string& name) const { return values.count(name) != 0; }
    // The option's value, or fallback when it was not given.
    std::string value(const std::string& name, const std::string& fallback = "") const;
};

struct CommandSpec {
    const char* name;
    const char* synopsis; // after the program's name, e.g. "list FILE"
    const char* summary;  // one line for the overview
    const char* details;  // further lines for COMMAND --help, or ""
    size_t min_operands;  // operands the command takes, at least
    size_t max_operands;  // and at most
    std::vector<OptionSpec> options;
    int (*run)(const CommandLine& line);
};

// Parses arguments against syntax.options: --name=value, --name value, -o value,
// -ovalue, flags, "--" before operands that start with '-'. Sets help when
// --help or -h is among the options. Throws Failure with EXIT_USAGE on an
// unknown option, a missing or unexpected value, or the wrong number of
// operands. program names the program in the usage line.
CommandLine parse_command_line(const CommandSpec& syntax, const std::vector<std::string>& args,
                               bool& help, const char* program = "ostrin-pack");

// The text of `ostrin-pack COMMAND --help` (of `PROGRAM --help`).
std::string command_help(const CommandSpec& syntax, const char* program = "ostrin-pack");

} // namespace pack
