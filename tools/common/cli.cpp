/*
 * Turns a program's arguments into a CommandLine according to a CommandSpec, and formats the same
 * CommandSpec as help text. parse_command_line looks each option up in the table and records it
 * twice: in a map where the last value wins and in a list that keeps the order. Bad input is
 * reported by throwing Failure with EXIT_USAGE. When help comes back set the operand count is
 * unchecked, so callers have to look at help before they use the operands.
 */
#include "cli.h"

#include "pack_util.h"

namespace pack {

std::string CommandLine::value(const std::string& name, const std::string& fallback) const {
    auto found = values.find(name);
    return found == values.end() ? fallback : found->second;
}

static const OptionSpec* find_long(const CommandSpec& syntax, const std::string& name) {
    for (const OptionSpec& option : syntax.options)
        if (name == option.name)
            return &option;
    return nullptr;
}

static const OptionSpec* find_short(const CommandSpec& syntax, char name) {
    for (const OptionSpec& option : syntax.options)
        if (option.short_name != 0 && option.short_name == name)
            return &option;
    return nullptr;
}

static std::string operand_count_text(const CommandSpec& syntax) {
    if (syntax.min_operands == syntax.max_operands)
        return std::to_string(syntax.min_operands);
    return std::to_string(syntax.min_operands) + " to " + std::to_string(syntax.max_operands);
}

CommandLine parse_command_line(const CommandSpec& syntax, const std::vector<std::string>& args,
                               bool& help, const char* program) {
    CommandLine line;
    help = false;
    bool options_end = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an operand, as is everything after "--".
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        const OptionSpec* option;
        std::string shown; // the option as the user wrote it, for messages
        std::string attached;
        bool has_attached = false;
        if (arg[1] == '-') {
            size_t equals = arg.find('=');
            // Splits at the first '=', so --name=a=b gives a=b as the value; without one, equals
            // is npos and substr takes the whole argument.
            shown = arg.substr(0, equals);
            option = find_long(syntax, shown.substr(2));
            if (equals != std::string::npos) {
                attached = arg.substr(equals + 1);
                has_attached = true;
            }
        } else {
            shown = arg.substr(0, 2);
            option = find_short(syntax, arg[1]);
            if (arg.size() > 2) {
                // -oFILE and -o=FILE both give FILE. Flags can't be run together: in -ab, b counts
                // as a's value, which is an error if a is a flag.
                attached = arg.substr(arg[2] == '=' ? 3 : 2);
                has_attached = true;
            }
        }
        if (!option)
            throw Failure("unknown option " + shown, EXIT_USAGE);
        if (!option->value_name) {
            if (has_attached)
                throw Failure(shown + " takes no value", EXIT_USAGE);
            line.values[option->name] = "";
            line.given.emplace_back(option->name, "");
            continue;
        }
        if (!has_attached) {
            if (i + 1 >= args.size())
                throw Failure(shown + " needs a value (" + option->value_name + ")", EXIT_USAGE);
            // Takes the next argument whatever it looks like, even --help or --, and steps i past
            // it.
            attached = args[++i];
        }
        line.values[option->name] = attached;
        line.given.emplace_back(option->name, attached);
    }
    // Help needs no operands, so the count check is skipped; option errors have already been
    // thrown.
    if (help)
        return line;
    if (line.operands.size() < syntax.min_operands || line.operands.size() > syntax.max_operands)
        throw Failure(std::string("takes ") + operand_count_text(syntax) + " operand" +
                          (syntax.max_operands == 1 ? "" : "s") + ", got " +
                          std::to_string(line.operands.size()) + "; usage: " + program + " " +
                          syntax.synopsis,
                      EXIT_USAGE);
    return line;
}

// text broken at spaces into lines of at most 79 columns, each line after the
// first indented to column indent.
static std::string wrapped(const std::string& text, size_t indent) {
    enum { WIDTH = 79 };
    std::string out;
    size_t column = indent, start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        // column > indent means the line already holds a word, so a word too long for any line is
        // still placed, alone, and runs past the width. With indent 26 a line has room for 53
        // characters.
        if (column > indent && column + 1 + word.size() > WIDTH) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        start = end + 1;
    }
    return out;
}

std::string command_help(const CommandSpec& syntax, const char* program) {
    std::string text =
        std::string("usage: ") + program + " " + syntax.synopsis + "\n\n" + syntax.summary + "\n";
    if (*syntax.details)
        text += std::string("\n") + syntax.details;
    text += "\noptions:\n";
    // A copy, so that adding the built-in --help leaves the caller's table as it was.
    std::vector<OptionSpec> options = syntax.options;
    options.push_back({"help", 'h', nullptr, "this text"});
    for (const OptionSpec& option : options) {
        std::string left = "  ";
        // Four blanks stand in for a short name such as "-o, ", which keeps the long names in one
        // column.
        left += option.short_name ? std::string("-") + option.short_name + ", " : "    ";
        left += std::string("--") + option.name;
        if (option.value_name)
            left += std::string("=") + option.value_name;
        // A left part of up to 25 characters is padded to 26, so at least one blank precedes the
        // help text; a longer one puts the help on the next line at the same column.
        enum { HELP_COLUMN = 26 };
        if (left.size() < HELP_COLUMN)
            left.resize(HELP_COLUMN, ' ');
        else
            left += "\n" + std::string(HELP_COLUMN, ' ');
        text += left + wrapped(option.help, HELP_COLUMN) + "\n";
    }
    return text;
}

} // namespace pack
