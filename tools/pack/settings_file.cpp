/*
 * Turns the text of a settings file into a Settings value and back. Reading goes from
 * read_settings_file to parse_settings, which splits the lines, has store_value convert each
 * value, and runs settings_problem only after the last line, because one key's check may depend on
 * another's value. Problems are gathered on the way and thrown together as one Failure in line
 * order. format_settings goes the other way, and shown_value adds the quotes the parser takes off.
 * Both directions pass through convert, since files hold UTF-8 and Settings holds code page 437.
 */
#include "settings_file.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace pack {

// A settings file is a page of text; anything much larger is no settings
// file (a device, a log named by mistake).
static const uint64_t SETTINGS_FILE_MOST = 1 << 20;
// parse_settings drops these three bytes from the start of the text. Left in, they would become
// part of the first line, and a # or a key there would not be recognised.
static const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

// Converts between UTF-8 and code page 437; false on a character the other
// side does not have.
static bool convert(const std::string& text, const char* to, const char* from, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    // An encoding iconv does not offer is thrown, not returned as false, because callers take
    // false to mean a bad character in the text.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Failure(std::string("cannot convert ") + from + " to " + to + " (iconv)");
    std::string input = text;
    // No code page 437 character needs more than three bytes in UTF-8, and the other direction
    // never grows, so the output cannot run out of room. The extra 4 keep the buffer from being
    // empty for an empty text.
    out.assign(text.size() * 4 + 4, '\0');
    char* in = input.data();
    size_t in_left = input.size();
    char* at = out.data();
    size_t out_left = out.size();
    size_t result = iconv(cd, &in, &in_left, &at, &out_left);
    iconv_close(cd);
    // Cuts off the unused tail. After a failed conversion, out holds what was converted before the
    // bad character.
    out.resize(out.size() - out_left);
    return result != static_cast<size_t>(-1);
}

// The length of the UTF-8 sequence starting at text[at], 0 when it is none.
static size_t utf8_length(const std::string& text, size_t at, uint32_t& code) {
    // Plain char may be signed, and a byte such as 0xE2 would then be negative and pass for a
    // one-byte character.
    unsigned char lead = static_cast<unsigned char>(text[at]);
    // The leading one bits of the first byte give the length. A continuation byte (10xxxxxx)
    // matches none of the patterns and gives 0.
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. For E2 82 AC the first byte leaves 2, the second makes it 0x82 and the third 0x20AC.
    code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    return length;
}

// Why a UTF-8 value has no code page 437 form: the first character it
// lacks, named by its code point and shown where it is printable.
static std::string cp437_problem(const std::string& value) {
    // Converts one character at a time, because convert on the whole value tells only that
    // something failed, not where.
    for (size_t at = 0; at < value.size();) {
        uint32_t code = 0;
        size_t length = utf8_length(value, at, code);
        if (length == 0)
            return "is not UTF-8 (byte " + printable(value.substr(at, 1)) + ")";
        std::string character = value.substr(at, length), ignored;
        if (!convert(character, "CP437", "UTF-8", ignored)) {
            char name[16];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
            // Control characters below U+00A0, line separators and the marks that change text
            // direction are named by number only, since printing them could garble the message.
            bool shown = code >= 0xA0 && !(code >= 0x2028 && code <= 0x202E) &&
                         !(code >= 0x2066 && code <= 0x2069);
            return std::string("holds ") + name + (shown ? " '" + character + "'" : "") +
                   ", which code page 437 does not have";
        }
        at += length;
    }
    // Reached when each character converts on its own although the value as a whole did not.
    return "holds a character code page 437 does not have";
}

// Takes off spaces and tabs only. Once a first character other than these is found, the search
// from the end must find one too, so the length is at least 1.
static std::string blank_trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// Takes exactly these two words in lower case; flag keeps its value when the answer is false.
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
    // Digits only, since strtoull itself would take a sign or leading blanks. Ten digits are
    // enough for 4294967295 and cannot overflow 64 bits, so 9999999999 is read correctly and then
    // refused by the range check.
    if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != value.npos)
        return false;
    unsigned long long number = std::strtoull(value.c_str(), nullptr, 10);
    if (number > UINT32_MAX)
        return false;
    settings.required_auto = false;
    settings.required_bytes = static_cast<uint32_t>(number);
    return true;
}

// Points into s, so the result is valid only as long as s is. The result is null for the three
// keys that hold no text; store_value returns before it gets here with one of those.
static std::string* text_field(SettingsKey key, Settings& s) {
    switch (key) {
    case SettingsKey::TITLE:
        return &s.title;
    case SettingsKey::GAME:
        return &s.game;
    case SettingsKey::DEFAULT_PATH:
        return &s.default_path;
    case SettingsKey::LAUNCHER:
        return &s.launcher;
    case SettingsKey::COPYRIGHT:
        return &s.copyright;
    case SettingsKey::FATAL_TEXT:
        return &s.fatal_text;
    case SettingsKey::TRADEMARK:
        return &s.trademark;
    case SettingsKey::FLOPPY_LABEL:
        return &s.floppy_label;
    default:
        return nullptr;
    }
}

// Stores one value; empty when its form is right (what the checks after
// the whole file cannot tell), else what is wrong with it.
static std::string store_value(SettingsKey key, const std::string& value, Settings& s) {
    std::string shown = " (not '" + printable(value) + "')";
    switch (key) {
    case SettingsKey::REQUIRED_BYTES:
        return parse_required(value, s)
                   ? ""
                   : "takes a number of bytes up to 4294967295, or auto" + shown;
    case SettingsKey::BOOT_FILES:
        return parse_yes_no(value, s.boot_files) ? "" : "takes yes or no" + shown;
    case SettingsKey::MUSIC:
        return parse_yes_no(value, s.music) ? "" : "takes yes or no" + shown;
    default:
        break;
    }
    // Converted into a local first, so that s stays unchanged when a character has no code page
    // 437 form.
    std::string text;
    if (!convert(value, "CP437", "UTF-8", text))
        return cp437_problem(value);
    // DOS takes names in either case and keeps them in upper case.
    if (key == SettingsKey::DEFAULT_PATH || key == SettingsKey::FLOPPY_LABEL)
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    *text_field(key, s) = text;
    return "";
}

static std::vector<std::string> key_names() {
    return std::vector<std::string>(SETTINGS_KEY_NAMES, SETTINGS_KEY_NAMES + SETTINGS_KEYS);
}

// A blank and a # inside a value not quoted: most likely a comment put
// behind the value.
static bool holds_comment(const std::string& value) {
    // Looks at each # in turn: "Quest #2" counts as holding a comment, while "C#" and "#1" do not.
    // shown_value asks the same question, so a text that would be refused here is written with
    // quotes.
    for (size_t at = value.find('#'); at != std::string::npos; at = value.find('#', at + 1))
        if (at > 0 && (value[at - 1] == ' ' || value[at - 1] == '\t'))
            return true;
    return false;
}

// Goes on after a bad line, so that one run finds as many problems as it can; settings is returned
// only when no error was gathered.
Settings parse_settings(const std::string& file_text, const std::string& file_name) {
    std::string text = file_text;
    if (text.compare(0, 3, BYTE_ORDER_MARK) == 0)
        text.erase(0, 3);
    Settings settings;
    // Lines count from 1, so 0 means the key has not been seen. A key with a line but no stored
    // mark has had its value reported already.
    int line_of[SETTINGS_KEYS] = {};
    bool stored[SETTINGS_KEYS] = {};
    std::vector<std::pair<int, std::string>> errors;
    auto fail = [&](int number, const std::string& what) {
        errors.emplace_back(number, file_name + ":" + std::to_string(number) + ": " + what);
    };
    size_t start = 0;
    // The number goes up for blank and comment lines too, so messages match what an editor shows.
    // A newline at the very end starts no further line.
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == text.npos ? text.npos : end - start);
        start = end == text.npos ? text.size() : end + 1;
        // Files with CR LF line ends would otherwise keep the CR at the end of the value, since
        // blank_trimmed does not remove it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string content = blank_trimmed(line);
        if (content.empty() || content[0] == '#')
            continue;
        // Only the first equals sign splits the line: "title = A=B" gives the value "A=B".
        size_t equals = content.find('=');
        if (equals == content.npos) {
            fail(number, "not a line of the form key = value: '" + printable(content) + "'");
            continue;
        }
        std::string name = blank_trimmed(content.substr(0, equals));
        std::string value = blank_trimmed(content.substr(equals + 1));
        int key = 0;
        // The index found here is cast to SettingsKey below, so the name table and the enum must
        // keep the same order.
        while (key < SETTINGS_KEYS && name != SETTINGS_KEY_NAMES[key])
            ++key;
        if (key == SETTINGS_KEYS) {
            std::string nearest = nearest_name(name, key_names());
            fail(number, "unknown key '" + printable(name) + "'" +
                             (nearest.empty() ? "" : "; did you mean '" + nearest + "'?"));
            continue;
        }
        if (line_of[key] != 0) {
            fail(number,
                 name + ": given twice (first on line " + std::to_string(line_of[key]) + ")");
            continue;
        }
        // Noted before the value is checked, so a key with a bad value is not also reported as
        // missing, and a second line for it still counts as a repeat.
        line_of[key] = number;
        // Quotes keep blanks (and a #) at either end.
        bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
        // One pair of quotes comes off and nothing inside is unescaped: "" gives an empty value,
        // and inner quotes stay as they are.
        if (quoted) {
            value = value.substr(1, value.size() - 2);
        } else if (holds_comment(value)) {
            fail(number, name + ": holds a # behind a blank: comments take a line of their own "
                                "(quote the value to keep the #)");
            continue;
        }
        std::string problem = store_value(static_cast<SettingsKey>(key), value, settings);
        if (!problem.empty()) {
            fail(number, name + ": " + problem);
            continue;
        }
        stored[key] = true;
    }
    // INT32_MAX sorts these messages behind those that belong to a line.
    for (int key = 0; key < SETTINGS_KEYS; ++key)
        if (line_of[key] == 0)
            errors.emplace_back(INT32_MAX,
                                file_name + ": no line for the key " + SETTINGS_KEY_NAMES[key]);
    // Waits until the whole file is read because settings_problem needs all the values. Keys whose
    // value was not stored are skipped: their fields still hold defaults, and a check would
    // complain about something the file does not say.
    for (int key = 0; key < SETTINGS_KEYS; ++key) {
        if (!stored[key])
            continue;
        std::string problem = settings_problem(static_cast<SettingsKey>(key), settings);
        if (!problem.empty())
            fail(line_of[key], std::string(SETTINGS_KEY_NAMES[key]) + ": " + problem);
    }
    if (!errors.empty()) {
        // The checks above add errors out of line order. The sort is stable, so the missing keys,
        // which share one number, stay in key order.
        std::stable_sort(errors.begin(), errors.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string all;
        for (const auto& error : errors)
            all += (all.empty() ? "" : "\n") + error.second;
        throw Failure(all);
    }
    return settings;
}

Settings read_settings_file(const std::string& path) {
    Bytes bytes = read_input_file(path, SETTINGS_FILE_MOST, "settings file");
    return parse_settings(std::string(bytes.begin(), bytes.end()), printable(path));
}

std::string required_bytes_warning(const Settings& settings, uint64_t total_bytes) {
    // Held in 64 bits because total_bytes may be larger than the 32-bit field. With auto, the sum
    // of the files is itself the requirement.
    uint64_t required = settings.required_auto ? total_bytes : settings.required_bytes;
    // The limit is 65535 * 64 * 512 = 2147450880 bytes; a requirement of exactly that much gives
    // no warning here.
    if (required > DOS_FREE_BYTES_MOST)
        return "required_bytes is " + std::to_string(required) +
               ", more than DOS reports free on any drive (at most " +
               std::to_string(DOS_FREE_BYTES_MOST) +
               " bytes through int 21h function 36h): the installer would turn every DOS drive "
               "down";
    if (!settings.required_auto && settings.required_bytes < total_bytes)
        return "required_bytes is " + std::to_string(settings.required_bytes) +
               ", but the files add up to " + std::to_string(total_bytes) + " bytes";
    return "";
}

// Quotes a text that would not survive reading: blanks at the ends would be trimmed, a # behind a
// blank refused, and outer quotes stripped. The text "A" with its own quotes is written as ""A"",
// and the parser takes off one pair. An empty text is quoted so that it can be seen.
static std::string shown_value(const std::string& cp437) {
    std::string text;
    if (!convert(cp437, "UTF-8", "CP437", text))
        throw Failure("settings record: a text that code page 437 cannot hold");
    bool quoted = text.empty() || text.front() == ' ' || text.back() == ' ' ||
                  (text.front() == '"' && text.back() == '"') || holds_comment(text);
    return quoted ? "\"" + text + "\"" : text;
}

// Must write every key, spelled as in SETTINGS_KEY_NAMES, since parse_settings refuses unknown and
// missing ones. total_bytes goes into a comment line only, so it is not read back.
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
           "# The closing text after a fatal error, at most 78 characters.\n"
           "fatal_text = " +
           shown_value(s.fatal_text) +
           "\n"
           "# The free bytes the drive must have, or auto: what the files add up to.\n"
           "required_bytes = " +
           required +
           "\n"
           "# yes: write CONFIG.QZI, AUTOEXEC.QZI (it starts the launcher) and MAKEBOOT.BAT.\n"
           "boot_files = " +
           (s.boot_files ? "yes" : "no") +
           "\n"
           "# Behind the game's name in MAKEBOOT.BAT's first line, at most 10 (\"\": none).\n"
           "trademark = " +
           shown_value(s.trademark) +
           "\n"
           "# The volume label MAKEBOOT.BAT gives the floppy, 1-11 letters and digits.\n"
           "floppy_label = " +
           shown_value(s.floppy_label) +
           "\n"
           "# yes: play the tune while unpacking when an FM (OPL2) card answers.\n"
           "music = " +
           (s.music ? "yes" : "no") + "\n";
}

} // namespace pack
