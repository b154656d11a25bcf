#include "settings_file.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

namespace pack {

// Converts between UTF-8 and code page 437; false on a character the other
// side does not have.
static bool convert(const std::string& text, const char* to, const char* from, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Failure(std::string("cannot convert ") + from + " to " + to + " (iconv)");
    std::string input = text;
    out.assign(text.size() * 4 + 4, '\0');
    char* in = input.data();
    size_t in_left = input.size();
    char* at = out.data();
    size_t out_left = out.size();
    size_t result = iconv(cd, &in, &in_left, &at, &out_left);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return result != static_cast<size_t>(-1);
}

static std::string blank_trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

static bool parse_yes_no(const std::string& value, bool& flag) {
    if (value != "yes" && value != "no")
        return false;
    flag = value == "yes";
    return true;
}

static bool parse_required(const std::string& value, Settings& settings) {
    if (value == "auto") {
        settings.required_auto = true;
        return true;
    }
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != value.npos)
        return false;
    unsigned long long number = std::strtoull(value.c_str(), nullptr, 10);
    if (number > UINT32_MAX)
        return false;
    settings.required_auto = false;
    settings.required_bytes = static_cast<uint32_t>(number);
    return true;
}

// Stores one value; false when its form is wrong (what the checks after the
// whole file cannot tell).
static bool store_value(SettingsKey key, const std::string& value, Settings& s,
                        std::string& problem) {
    switch (key) {
    case SettingsKey::REQUIRED_BYTES:
        problem = "takes a number of bytes up to 4294967295, or auto";
        return parse_required(value, s);
    case SettingsKey::BOOT_FILES:
        problem = "takes yes or no";
        return parse_yes_no(value, s.boot_files);
    case SettingsKey::MUSIC:
        problem = "takes yes or no";
        return parse_yes_no(value, s.music);
    default:
        break;
    }
    problem = "holds a character code page 437 does not have";
    std::string text;
    if (!convert(value, "CP437", "UTF-8", text))
        return false;
    std::string* fields[] = {&s.title, &s.game, &s.default_path, &s.launcher, &s.copyright};
    *fields[static_cast<int>(key)] = text;
    return true;
}

Settings parse_settings(const std::string& text, const std::string& file_name) {
    Settings settings;
    int line_of[8] = {};
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == text.npos ? text.npos : end - start);
        start = end == text.npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string where = file_name + ":" + std::to_string(number) + ": ";
        std::string content = blank_trimmed(line);
        if (content.empty() || content[0] == '#')
            continue;
        size_t equals = content.find('=');
        if (equals == content.npos)
            throw Failure(where + "not a line of the form key = value");
        std::string name = blank_trimmed(content.substr(0, equals));
        std::string value = blank_trimmed(content.substr(equals + 1));
        // Quotes keep blanks at either end.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        int key = 0;
        while (key < 8 && name != SETTINGS_KEY_NAMES[key])
            ++key;
        if (key == 8)
            throw Failure(where + "unknown key '" + name + "'");
        if (line_of[key] != 0)
            throw Failure(where + name + ": given twice (first on line " +
                          std::to_string(line_of[key]) + ")");
        line_of[key] = number;
        std::string problem;
        if (!store_value(static_cast<SettingsKey>(key), value, settings, problem))
            throw Failure(where + name + ": " + problem);
    }
    for (int key = 0; key < 8; ++key)
        if (line_of[key] == 0)
            throw Failure(file_name + ": no line for the key " + SETTINGS_KEY_NAMES[key]);
    for (int key = 0; key < 8; ++key) {
        std::string problem = settings_problem(static_cast<SettingsKey>(key), settings);
        if (!problem.empty())
            throw Failure(file_name + ":" + std::to_string(line_of[key]) + ": " +
                          SETTINGS_KEY_NAMES[key] + " " + problem);
    }
    return settings;
}

Settings read_settings_file(const std::string& path) {
    Bytes bytes = read_file(path);
    return parse_settings(std::string(bytes.begin(), bytes.end()), path);
}

static std::string shown_value(const std::string& cp437) {
    std::string text;
    if (!convert(cp437, "UTF-8", "CP437", text))
        throw Failure("settings record: a text that code page 437 cannot hold");
    bool quoted = !text.empty() && (text.front() == ' ' || text.back() == ' ' ||
                                    (text.front() == '"' && text.back() == '"'));
    return quoted ? "\"" + text + "\"" : text;
}

std::string format_settings(const Settings& s, uint32_t total_bytes) {
    std::string required = s.required_auto ? "auto" : std::to_string(s.required_bytes);
    return "# ostrin-pack settings: edit, then ostrin-pack build --settings=FILE -o SETUP.EXE "
           "DIR\n"
           "# Built for files that add up to " +
           std::to_string(total_bytes) +
           " bytes, the figure its percentages count against.\n"
           "\n"
           "# The title row, at most 80 characters.\n"
           "title = " +
           shown_value(s.title) +
           "\n"
           "# The game's name in \" Unpacking ... into \" and the no-space text, at most 40.\n"
           "game = " +
           shown_value(s.game) +
           "\n"
           "# The path the prompt offers: a DOS path of at most 67 characters ending in \\.\n"
           "default_path = " +
           shown_value(s.default_path) +
           "\n"
           "# The command the closing texts tell the user to type, a DOS 8.3 name.\n"
           "launcher = " +
           shown_value(s.launcher) +
           "\n"
           "# The bottom row, at most 80 characters, padded with blanks (quotes keep blanks\n"
           "# at either end).\n"
           "copyright = " +
           shown_value(s.copyright) +
           "\n"
           "# The free bytes the drive must have, or auto: what the files add up to.\n"
           "required_bytes = " +
           required +
           "\n"
           "# yes: write CONFIG.QZI, AUTOEXEC.QZI (it starts the launcher) and MAKEBOOT.BAT.\n"
           "boot_files = " +
           (s.boot_files ? "yes" : "no") +
           "\n"
           "# yes: play the tune while unpacking when an FM (OPL2) card answers.\n"
           "music = " +
           (s.music ? "yes" : "no") + "\n";
}

} // namespace pack
