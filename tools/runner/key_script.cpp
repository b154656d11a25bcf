// Reading key scripts: see key_script.h for the language.
#include "key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace keyscript {

namespace {

// The code is what the BIOS returns for a key: scan code in the high byte, character in the low
// one. Enter is scan code 0x1C with character 0x0D. Keys that type no character, such as F1, have
// a low byte of 0.
struct NamedKey {
    const char* name;
    uint16_t key;
};

// key_from_word compares these names ignoring case. Each name is longer than one character, so
// none can collide with a single-character word, which is handled before the table is searched.
const NamedKey NAMED_KEYS[] = {
    {"Enter", 0x1C0D}, {"Esc", 0x011B},  {"Backspace", 0x0E08}, {"Tab", 0x0F09}, {"Home", 0x4700},
    {"End", 0x4F00},   {"Left", 0x4B00}, {"Right", 0x4D00},     {"Up", 0x4800},  {"Down", 0x5000},
    {"Ins", 0x5200},   {"Del", 0x5300},  {"Space", 0x3920},     {"F1", 0x3B00},  {"F2", 0x3C00},
    {"F3", 0x3D00},    {"F4", 0x3E00},   {"F5", 0x3F00},        {"F6", 0x4000},  {"F7", 0x4100},
    {"F8", 0x4200},    {"F9", 0x4300},   {"F10", 0x4400},
};

// US layout: each key's scan code with its unshifted and shifted character.
struct KeyCap {
    uint8_t scan_code;
    char plain;
    char shifted;
};

// The space bar stands here with the same character in both columns so that text: runs can hold
// blanks. On a line of its own a blank is trimmed away, which is why NAMED_KEYS also has Space,
// with the same code 0x3920.
const KeyCap KEY_CAPS[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// Both strings must end together: "Ent" stops at its own end while "Enter" has letters left, so
// the two differ.
bool same_ignoring_case(const std::string& left, const char* right) {
    size_t i = 0;
    for (; i < left.size() && right[i] != '\0'; ++i) {
        // The casts matter because tolower is undefined for a negative char, and a script may hold
        // bytes above 0x7F.
        if (std::tolower(static_cast<unsigned char>(left[i])) !=
            std::tolower(static_cast<unsigned char>(right[i]))) {
            return false;
        }
    }
    return i == left.size() && right[i] == '\0';
}

// Takes decimal digits only, no sign or blank, and leaves value alone on failure. Ten digits at
// most always fit the 64-bit sum, so the comparison with limit sees the true number and nothing
// wraps round. Leading zeros count towards the ten.
bool parse_number(const std::string& word, uint32_t limit, uint32_t& value) {
    if (word.empty() || word.size() > 10) {
        return false;
    }
    uint64_t number = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > limit) {
        return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

// One letter and nothing else, so "A:" is refused. The result is in upper case, as Item promises.
bool parse_drive(const std::string& word, char& drive) {
    if (word.size() != 1 || !std::isalpha(static_cast<unsigned char>(word[0]))) {
        return false;
    }
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    return true;
}

// Split at the C locale's blanks, without a stream (the runner's start
// then sets up no locale).
std::vector<std::string> split_words(const std::string& text) {
    const char* blanks = " \t\n\v\f\r";
    std::vector<std::string> words;
    for (size_t start = text.find_first_not_of(blanks); start != std::string::npos;) {
        size_t end = text.find_first_of(blanks, start);
        // For the last word end is npos, and npos - start is still at least as long as what is
        // left, so substr takes the rest of the text.
        words.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? end : text.find_first_not_of(blanks, end);
    }
    return words;
}

// A line of the script as an error message shows it: in quotes, cut after
// QUOTE_LIMIT bytes (never inside a UTF-8 character), with control bytes as
// \xNN so that a stray escape sequence cannot act on the terminal.
enum : size_t { QUOTE_LIMIT = 40 };

std::string quoted_short(const std::string& text) {
    size_t length = text.size();
    if (length > QUOTE_LIMIT) {
        length = QUOTE_LIMIT;
        // Steps back while the first byte cut off is a UTF-8 continuation byte (10xxxxxx). With a
        // two-byte character at bytes 39 and 40, length goes from 40 to 39 and the whole character
        // is dropped.
        while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::string shown = "\"";
    for (size_t i = 0; i < length; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable; an escape byte is shown
        // as \x1B.
        if (c < 0x20 || c == 0x7F) {
            static const char HEX[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += HEX[c >> 4];
            shown += HEX[c & 0x0F];
        } else {
            shown += static_cast<char>(c);
        }
    }
    // The dots stand outside the closing quote, so they cannot be taken for part of the script's
    // line.
    return shown + (length < text.size() ? "\"..." : "\"");
}

std::string trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A "!" line: false with the reason in error.
bool parse_event(const std::string& text, Item& item, std::string& error) {
    std::vector<std::string> words = split_words(text);
    // There is always a first word: parse calls this only for a trimmed line that starts with "!".
    const std::string& name = words[0];
    struct DriveEvent {
        const char* name;
        ItemKind kind;
    };
    static const DriveEvent DRIVE_EVENTS[] = {{"!insert", ItemKind::INSERT},
                                              {"!eject", ItemKind::EJECT},
                                              {"!protect", ItemKind::PROTECT},
                                              {"!unprotect", ItemKind::UNPROTECT}};
    // With only two words "!insert" goes on to the table below, which leaves item.directory empty:
    // the same disk is put back.
    if (name == "!insert" && words.size() >= 3) {
        // The directory is the rest of the line, blanks and all.
        size_t drive_at = text.find(words[1], name.size());
        // The letter was looked for after the event's name, or the "r" of "!insert r DIR" would be
        // found inside "!insert". The third word guarantees that something follows the letter.
        // "!insert A my disk" gives drive A and the directory "my disk".
        size_t directory_at = text.find_first_not_of(" \t", drive_at + words[1].size());
        item.kind = ItemKind::INSERT;
        item.directory = trimmed(text.substr(directory_at));
        if (!parse_drive(words[1], item.drive)) {
            error = "\"!insert\" needs one drive letter, and a directory for a disk changed";
            return false;
        }
        return true;
    }
    // Event names must match exactly, in lower case, unlike key names. Each event here takes the
    // drive letter and nothing more, so "!eject A B" is an error.
    for (const DriveEvent& event : DRIVE_EVENTS) {
        if (name == event.name) {
            item.kind = event.kind;
            if (words.size() != 2 || !parse_drive(words[1], item.drive)) {
                error = quoted_short(name) + " needs one drive letter";
                return false;
            }
            return true;
        }
    }
    if (name == "!fault") {
        if (words.size() != 3 || !parse_drive(words[1], item.drive)) {
            error = "\"!fault\" needs a drive letter and a code 0-20 or off";
            return false;
        }
        // "off" is tested before the number, since parse_number would refuse it. Code 0 is a real
        // fault code, so switching off needs a kind of its own.
        if (words[2] == "off") {
            item.kind = ItemKind::FAULT_OFF;
            return true;
        }
        item.kind = ItemKind::FAULT;
        if (!parse_number(words[2], 20, item.value)) {
            error = "\"!fault\" needs a drive letter and a code 0-20 or off";
            return false;
        }
        return true;
    }
    if (name == "!ticks") {
        item.kind = ItemKind::TICKS;
        if (words.size() != 2 || !parse_number(words[1], MAX_TICKS, item.value)) {
            error = "\"!ticks\" needs a count from 0 to " + std::to_string(MAX_TICKS);
            return false;
        }
        return true;
    }
    error = "unknown machine event " + quoted_short(name);
    return false;
}

} // namespace

// The scan code is that of the physical key, and shift changes only the low byte: '1' is 0x0231
// and '!' is 0x0221. Control characters and bytes above 0x7E are on no key cap, and key then stays
// as it was.
bool key_for_char(uint8_t ch, uint16_t& key) {
    for (const KeyCap& cap : KEY_CAPS) {
        if (cap.plain == static_cast<char>(ch) || cap.shifted == static_cast<char>(ch)) {
            key = static_cast<uint16_t>(cap.scan_code << 8 | ch);
            return true;
        }
    }
    return false;
}

// The forms are tried in turn: single character, name, Ctrl- with a letter, raw code. A lone "5"
// is therefore the digit key, never a number.
bool key_from_word(const std::string& word, uint16_t& key) {
    if (word.size() == 1) {
        return key_for_char(static_cast<uint8_t>(word[0]), key);
    }
    for (const NamedKey& named : NAMED_KEYS) {
        if (same_ignoring_case(word, named.name)) {
            key = named.key;
            return true;
        }
    }
    if (word.size() == 6 && same_ignoring_case(word.substr(0, 5), "Ctrl-") &&
        std::isalpha(static_cast<unsigned char>(word[5]))) {
        char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(word[5])));
        uint16_t plain = 0;
        key_for_char(static_cast<uint8_t>(letter), plain);
        // Ctrl keeps the letter's scan code and replaces the character with 1 to 26. For Ctrl-C,
        // 'c' is 0x2E63, which becomes 0x2E03. The lookup above cannot fail, as KEY_CAPS holds all
        // 26 letters.
        key = static_cast<uint16_t>((plain & 0xFF00) | (letter - 'a' + 1));
        return true;
    }
    // One to four hex digits after "0x", so the value fits 16 bits. The digits are checked before
    // stoul, which would throw if it found none and would stop quietly at a stray character.
    if (word.size() >= 3 && word.size() <= 6 && word[0] == '0' &&
        (word[1] == 'x' || word[1] == 'X')) {
        for (size_t i = 2; i < word.size(); ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(word[i]))) {
                return false;
            }
        }
        unsigned long value = std::stoul(word.substr(2), nullptr, 16);
        key = static_cast<uint16_t>(value);
        return true;
    }
    return false;
}

// Items are appended to what the vector already holds. The order of the tests matters: text: lines
// come first, so that a "#" or "!" in them is typed, then comments, events and keys.
bool parse(const std::string& text, std::vector<Item>& items, std::string& error) {
    int line_number = 0;
    for (size_t start = 0; start < text.size();) {
        // A last line without a newline ends at the text's end. Moving start past the newline
        // means that a final newline adds no empty line.
        size_t end = std::min(text.find('\n', start), text.size());
        std::string raw = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        // Starts as a key; parse_event changes the kind for a machine event. A text: run pushes
        // this same item once per character, each time with a new key.
        Item item{ItemKind::KEY, 0, 0, 0, line_number};
        std::string line = trimmed(raw);
        if (line.rfind("text:", 0) == 0) {
            // Everything after the colon counts, blanks at the end included.
            std::string run = raw.substr(raw.find("text:") + 5);
            // The run comes from raw, since trimming would have lost its last blanks. An empty run
            // adds no key.
            for (char c : run) {
                if (!key_for_char(static_cast<uint8_t>(c), item.key)) {
                    error = "line " + std::to_string(line_number) +
                            ": no US-keyboard key types this character of the text";
                    return false;
                }
                items.push_back(item);
            }
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // A "#" counts as a comment only after the first blank, so one joined to the first word
        // stays part of it. "Enter  # accept" becomes "Enter", while a line with "#" alone was
        // skipped above; typing that character takes text:# or 0x0423.
        size_t comment = line.find_first_of(" \t");
        if (comment != std::string::npos) {
            size_t hash = line.find('#', comment);
            if (hash != std::string::npos) {
                line = trimmed(line.substr(0, hash));
            }
        }
        std::string reason;
        // A lone "!" is the character itself and goes to key_from_word.
        if (line[0] == '!' && line.size() > 1) {
            if (!parse_event(line, item, reason)) {
                error = "line " + std::to_string(line_number) + ": " + reason;
                return false;
            }
        } else if (!key_from_word(line, item.key)) {
            error = "line " + std::to_string(line_number) + ": unknown key " + quoted_short(line);
            return false;
        }
        items.push_back(item);
    }
    return true;
}

// The error does not name the file; the caller puts the path in front of it.
bool parse_file(const std::string& path, std::vector<Item>& items, std::string& error) {
    // A key script is a page of text a person writes: no device or pipe
    // (which could be read for ever), nothing absurdly large.
    const uintmax_t most = 16 << 20;
    struct stat info;
    // A failed stat is not reported here: the open below then fails too, or the read decides.
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = "is a directory, not a key script";
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            error = "is not a regular file; a key script is a file";
            return false;
        }
        uintmax_t size = static_cast<uintmax_t>(info.st_size);
        if (size > most) {
            error = "is " + std::to_string(size) +
                    " bytes, more than a key script holds (at most " + std::to_string(most) + ")";
            return false;
        }
    }
    // Read without a stream: the runner's start then sets up no locale.
    std::string contents;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool read_whole = fd >= 0;
    // read may return less than a block, so only 0 marks the end of the file. A negative result
    // leaves read_whole false, and a partly read script is never parsed.
    for (char block[8192]; read_whole;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got <= 0) {
            read_whole = got == 0;
            break;
        }
        contents.append(block, static_cast<size_t>(got));
    }
    if (fd >= 0) {
        close(fd);
    }
    if (!read_whole) {
        error = "cannot read the key script";
        return false;
    }
    return parse(contents, items, error);
}

} // namespace keyscript
