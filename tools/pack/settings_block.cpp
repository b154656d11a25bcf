/*
 * Converts between the packer's settings and the fixed-size record inside the installer's
 * executable, and finds, reads and overwrites that record. settings_problem checks one key at a
 * time against the record's rooms and the rules of DOS; compose_settings expects values that
 * passed and itself guards only the room sizes. decompose_settings goes the other way: it cuts the
 * values out of the wording, checks them, composes them again and compares the bytes.
 * find_settings yields the offset that settings_at and put_settings take.
 */
#include "settings_block.h"

#include "dos_name.h"

#include <cstring>

namespace pack {

// Indexed by the SettingsKey value, as decompose_settings does, so the order must follow that
// enum.
const char* const SETTINGS_KEY_NAMES[SETTINGS_KEYS] = {
    "title",          "game",       "default_path", "launcher",     "copyright", "fatal_text",
    "required_bytes", "boot_files", "trademark",    "floppy_label", "music"};

// The wording around the values; the demo's record (catalogue/settings.cpp)
// is these with the demo's values.
static const char UNPACKING_BEFORE[] = " Unpacking ", UNPACKING_AFTER[] = " into ";
// Composing and decomposing share these strings: after a change of wording decompose_settings
// refuses records written with the old one.
static const char NO_SPACE_BEFORE[] = "Not enough free space on this disk!\n";
static const char NO_SPACE_MIDDLE[] = " requires ", NO_SPACE_AFTER[] = " bytes";
static const char DONE_BEFORE[] = "Installation Completed. Type ", DONE_AFTER[] = " to play.";
static const char MISSING_BEFORE[] = "Some files are missing. Press a key to setup ";
static const char MISSING_AFTER[] = ".";
static const char MAKEBOOT_BEFORE[] = "@echo MAKEBOOT - Make a bootable floppy disk for ";
static const char FORMAT_BEFORE[] = "@format a: /s /v:";
static const char ECHO[] = "@echo ", LINE_END[] = "\r\n";
static const char INSERT_BEFORE[] = "Please insert ", INSERT_AFTER[] = " disk ";
// DOS shows "@echo" with nothing behind it as "ECHO is on"; this byte
// echoes as an empty line.
static const char BLANK_ECHO_TEXT[] = "\xFF";
// The extra element takes the literal's terminating zero, which is neither copied into the record
// nor compared.
static const char SIGNATURE[SETTINGS_SIGNATURE_BYTES + 1] = "ZQSETUP\x1A";
static const char BOX_VERTICAL = '\xB3';
// Characters DOS would take as redirection or a variable in a batch line.
static const char BATCH_SPECIAL[] = "<>|%";
// What a volume label may hold besides letters and digits; FORMAT takes the
// label as one word of its command line.
static const char LABEL_EXTRA[] = "!#$'-@_`{}~";

static bool shows_on_screen(unsigned char c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0x80 && c < 0xFF);
}

static std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return "";
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// The copyright notice MAKEBOOT.BAT echoes: the row's first field between
// its vertical lines that is not blank.
static std::string notice_of(const std::string& copyright) {
    // A row with bars around " " and " (C) Miner " gives "(C) Miner": the empty field before the
    // first bar and the blank one are passed over. Behind the last bar end is npos, substr stops
    // at the end of the text, and that field is returned even if blank, which ends the loop.
    size_t start = 0;
    for (;;) {
        size_t end = copyright.find(BOX_VERTICAL, start);
        std::string field = trimmed(copyright.substr(start, end - start));
        if (!field.empty() || end == std::string::npos)
            return field;
        start = end + 1;
    }
}

// The checks return the rest of a sentence that begins with the key's name, or an empty string
// when the value is fine. A length equal to most still fits.
static std::string length_problem(const std::string& value, size_t most, const char* where) {
    if (value.size() > most)
        return "is " + std::to_string(value.size()) + " characters long, at most " +
               std::to_string(most) + " fit " + where;
    return "";
}

static std::string text_problem(const std::string& value, size_t most, const char* where,
                                bool may_be_empty = false) {
    if (value.empty() && !may_be_empty)
        return "is empty";
    std::string problem = length_problem(value, most, where);
    if (!problem.empty())
        return problem;
    for (unsigned char c : value)
        if (!shows_on_screen(c))
            return "holds a character the text screen cannot show";
    return "";
}

// Changes a to z alone and ignores the locale, so bytes from 0x80 up stay as they are.
static std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A text a boot file echoes or runs: DOS takes < > | as redirection and %
// as a variable, /? as a request for help, and an echo of ON or OFF alone
// switches echoing instead of showing the word.
static std::string batch_problem(const std::string& text, const Settings& settings,
                                 bool echoed_alone = false) {
    // These limits hold only with boot files on, so switching boot_files on can make values bad
    // that passed before.
    if (!settings.boot_files)
        return "";
    if (text.find_first_of(BATCH_SPECIAL) != std::string::npos)
        return "holds < > | or %, which a boot file cannot hold (boot_files = yes)";
    if (text.find("/?") != std::string::npos)
        return "holds /?, which DOS takes as a request for help in a boot file (boot_files = "
               "yes)";
    // The whole text is compared, in any case: a notice of "On" is refused but "On sale" passes. A
    // game called ON passes too, because its callers do not echo it alone.
    std::string word = upper_ascii(text);
    if (echoed_alone && (word == "ON" || word == "OFF"))
        return "is " + text + ", which MAKEBOOT.BAT's echo takes as a switch (boot_files = yes)";
    return "";
}

static std::string path_problem(const std::string& path) {
    std::string problem = length_problem(path, SETTINGS_PATH_MAX, "the path field");
    if (!problem.empty())
        return problem;
    // Comes before the drive test so that C:/GAMES/ is answered with the corrected spelling, not
    // with the general message.
    if (path.find('/') != std::string::npos) {
        std::string backslashed = path;
        for (char& c : backslashed)
            if (c == '/')
                c = '\\';
        return "holds /, DOS paths take backslashes: write " + printable(backslashed);
    }
    // The length test comes first and guards the reads behind it. The drive letter must be a
    // capital.
    if (path.size() < 3 || path[0] < 'A' || path[0] > 'Z' || path.compare(1, 2, ":\\") != 0)
        return "is not a DOS path: it starts with a drive letter, a colon and a backslash "
               "(C:\\GAMES\\MINER\\)";
    if (path.back() != '\\')
        return "does not end in a backslash";
    if (path.size() == 3)
        return "";
    problem = entry_name_problem(path.substr(3, path.size() - 4));
    for (unsigned char c : path)
        if (!shows_on_screen(c))
            problem = "a character the text screen cannot show";
    return problem.empty() ? "" : "is not a valid DOS path: " + problem;
}

static std::string label_problem(const std::string& label) {
    std::string problem = length_problem(label, SETTINGS_LABEL_MAX, "a volume label");
    if (!problem.empty())
        return problem;
    if (label.empty())
        return "is empty";
    // Small letters are refused along with the space. The set also leaves out < > | and %, so the
    // label needs no batch_problem check although it goes into a batch line.
    for (char c : label)
        if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && !std::strchr(LABEL_EXTRA, c))
            return "holds '" + printable(std::string(1, c)) +
                   "': a volume label takes letters, digits and ! # $ ' - @ _ ` { } ~";
    return "";
}

static std::string launcher_problem(const Settings& settings) {
    const std::string& launcher = settings.launcher;
    std::string problem = text_problem(launcher, SETTINGS_LAUNCHER_MAX, "a DOS 8.3 name");
    if (!problem.empty())
        return problem;
    // Tested ahead of entry_name_problem so that a path is answered with what the launcher is for.
    if (launcher.find('\\') != std::string::npos)
        return "is a path; it names the command the user types in the game's directory";
    problem = entry_name_problem(launcher, false);
    if (!problem.empty())
        return "is not a DOS command name: " + problem;
    size_t dot = launcher.find('.');
    problem = batch_problem(launcher, settings);
    if (!problem.empty())
        return problem;
    // A name without a dot needs no check, since compose_settings adds .BAT to it for the boot
    // files.
    if (settings.boot_files && dot != std::string::npos) {
        std::string extension = entry_name_from_host(launcher.substr(dot + 1));
        if (extension != "BAT" && extension != "COM" && extension != "EXE")
            return "ends in ." + launcher.substr(dot + 1) +
                   ": AUTOEXEC.QZI can start a .BAT, .COM or .EXE only (boot_files = yes)";
    }
    return "";
}

// Takes all the settings, not just one value, because the batch rules depend on boot_files. After
// a change of that switch the other keys have to be checked again.
std::string settings_problem(SettingsKey key, const Settings& settings) {
    std::string problem;
    switch (key) {
    case SettingsKey::TITLE:
        return text_problem(settings.title, SETTINGS_TITLE_MAX, "the title row");
    case SettingsKey::GAME:
        problem = text_problem(settings.game, SETTINGS_GAME_MAX, "the installer's texts");
        return problem.empty() ? batch_problem(settings.game, settings) : problem;
    case SettingsKey::DEFAULT_PATH:
        problem = path_problem(settings.default_path);
        return problem.empty() ? batch_problem(settings.default_path, settings) : problem;
    case SettingsKey::LAUNCHER:
        return launcher_problem(settings);
    case SettingsKey::COPYRIGHT:
        // The whole row must fit the screen and may be empty, but the batch rules apply to the
        // notice alone, the only part that reaches MAKEBOOT.BAT. It stands by itself behind the
        // echo, hence the last argument.
        problem =
            text_problem(settings.copyright, SETTINGS_COPYRIGHT_COLUMNS, "the bottom row", true);
        return problem.empty() ? batch_problem(notice_of(settings.copyright), settings, true)
                               : problem;
    case SettingsKey::FATAL_TEXT:
        return text_problem(settings.fatal_text, SETTINGS_FATAL_TEXT_MAX, "the closing box");
    case SettingsKey::TRADEMARK:
        problem = text_problem(settings.trademark, SETTINGS_TRADEMARK_MAX, "behind the game's name",
                               true);
        return problem.empty() ? batch_problem(settings.trademark, settings) : problem;
    case SettingsKey::FLOPPY_LABEL:
        return label_problem(settings.floppy_label);
    // A number and two switches: there is no text to check.
    case SettingsKey::REQUIRED_BYTES:
    case SettingsKey::BOOT_FILES:
    case SettingsKey::MUSIC:
        return "";
    }
    return "";
}

// N is the size of the record's array. A text may have at most N - 1 characters, and its
// terminating zero is not written here: it is already there because compose_settings clears the
// record first.
template <size_t N>
static void put_text(char (&room)[N], const std::string& text) {
    if (text.size() >= N)
        throw Failure("internal: a settings text does not fit its room");
    std::memcpy(room, text.data(), text.size());
}

// The trademark follows the game's name directly, so a space between them has to be part of the
// trademark's value.
static std::string makeboot_title_of(const Settings& s) {
    return MAKEBOOT_BEFORE + s.game + s.trademark + LINE_END;
}

InstallerSettings compose_settings(const Settings& s, uint32_t total_bytes) {
    InstallerSettings record;
    // Clears padding and the unused ends of the rooms as well. put_text needs this for its
    // terminating zeros, and decompose_settings for comparing records byte by byte.
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.signature, SIGNATURE, SETTINGS_SIGNATURE_BYTES);
    record.version = SETTINGS_VERSION;
    record.flags = static_cast<uint16_t>((s.boot_files ? SETTINGS_BOOT_FILES : 0) |
                                         (s.music ? SETTINGS_MUSIC : 0) |
                                         (s.required_auto ? SETTINGS_REQUIRED_AUTO : 0));
    // Set before the texts because no_space prints this figure, which in automatic mode is the
    // total and not the setting.
    record.required_bytes = s.required_auto ? total_bytes : s.required_bytes;
    record.total_bytes = total_bytes;
    put_text(record.default_path, s.default_path);
    put_text(record.title, s.title);
    std::string row = s.copyright;
    // The row is stored at its full width, padded with spaces, and decompose_settings insists on
    // that width.
    row.resize(SETTINGS_COPYRIGHT_COLUMNS, ' ');
    put_text(record.copyright_line, row);
    put_text(record.unpacking_into, UNPACKING_BEFORE + s.game + UNPACKING_AFTER);
    put_text(record.no_space, NO_SPACE_BEFORE + s.game + NO_SPACE_MIDDLE +
                                  std::to_string(record.required_bytes) + NO_SPACE_AFTER);
    put_text(record.done_type_to_play, DONE_BEFORE + s.launcher + DONE_AFTER);
    put_text(record.missing_press_setup, MISSING_BEFORE + s.launcher + MISSING_AFTER);
    put_text(record.makeboot_title, makeboot_title_of(s));
    // The padding makes no difference, since notice_of trims each field: this is the same notice
    // settings_problem checked.
    std::string notice = notice_of(row);
    put_text(record.makeboot_notice,
             ECHO + (notice.empty() ? std::string(BLANK_ECHO_TEXT) : notice) + LINE_END);
    // MINER becomes MINER.BAT here, while the closing text keeps MINER as the user types it.
    put_text(record.boot_launcher,
             s.launcher.find('.') == std::string::npos ? s.launcher + ".BAT" : s.launcher);
    put_text(record.fatal_closing, s.fatal_text);
    put_text(record.makeboot_format, FORMAT_BEFORE + s.floppy_label + LINE_END);
    put_text(record.insert_disk, INSERT_BEFORE + s.game + INSERT_AFTER);
    return record;
}

template <size_t N>
static std::string text_in(const char (&room)[N], const char* field) {
    // The search stays inside the room, so a text without its zero is reported instead of being
    // read on into the next field.
    const void* end = std::memchr(room, '\0', N);
    if (end == nullptr)
        throw Failure("settings record: its " + std::string(field) + " runs past its room");
    return std::string(room, static_cast<const char*>(end));
}

// The value between the wording before and after it.
static std::string between(const std::string& text, const std::string& before,
                           const std::string& after, const char* field) {
    // The length is tested first: in a shorter text the two wordings could overlap, and the
    // subtraction for the second compare could wrap. From " Unpacking Miner into " this leaves
    // "Miner".
    if (text.size() < before.size() + after.size() || text.compare(0, before.size(), before) ||
        text.compare(text.size() - after.size(), after.size(), after))
        throw Failure("settings record: its " + std::string(field) +
                      " is not worded as this packer words it");
    return text.substr(before.size(), text.size() - before.size() - after.size());
}

Settings decompose_settings(const InstallerSettings& record) {
    if (std::memcmp(record.signature, SIGNATURE, SETTINGS_SIGNATURE_BYTES) != 0 ||
        record.version != SETTINGS_VERSION)
        throw Failure("settings record: no signature or an unknown version");
    // An unknown flag would be lost when the settings are composed again, so it is refused by name
    // here.
    if (record.flags & ~SETTINGS_KNOWN_FLAGS)
        throw Failure("settings record: unknown flags " + std::to_string(record.flags));
    Settings s;
    s.title = text_in(record.title, "title");
    s.default_path = text_in(record.default_path, "default path");
    std::string row = text_in(record.copyright_line, "copyright row");
    if (row.size() != SETTINGS_COPYRIGHT_COLUMNS)
        throw Failure("settings record: the copyright row is not 80 columns");
    // For a blank row find_last_not_of returns npos, and adding 1 wraps to 0, which gives an empty
    // value. Trailing spaces are dropped, and composing pads them back.
    s.copyright = row.substr(0, row.find_last_not_of(' ') + 1);
    s.game = between(text_in(record.unpacking_into, "unpacking title"), UNPACKING_BEFORE,
                     UNPACKING_AFTER, "unpacking title");
    s.launcher = between(text_in(record.done_type_to_play, "closing text"), DONE_BEFORE, DONE_AFTER,
                         "closing text");
    s.fatal_text = text_in(record.fatal_closing, "fatal closing text");
    std::string title_tail = between(text_in(record.makeboot_title, "MAKEBOOT.BAT title"),
                                     MAKEBOOT_BEFORE, LINE_END, "MAKEBOOT.BAT title");
    // Needs s.game from the unpacking title. The tail "Miner(TM)" with the game "Miner" leaves
    // "(TM)" as the trademark; nothing else in the record marks where the name ends.
    if (title_tail.compare(0, s.game.size(), s.game) != 0)
        throw Failure("settings record: its MAKEBOOT.BAT title does not name the game");
    s.trademark = title_tail.substr(s.game.size());
    s.floppy_label = between(text_in(record.makeboot_format, "format line"), FORMAT_BEFORE,
                             LINE_END, "format line");
    s.required_auto = (record.flags & SETTINGS_REQUIRED_AUTO) != 0;
    // In automatic mode the stored figure is not kept as a setting; the comparison below still
    // checks that it equals the total.
    s.required_bytes = s.required_auto ? 0 : record.required_bytes;
    s.boot_files = (record.flags & SETTINGS_BOOT_FILES) != 0;
    s.music = (record.flags & SETTINGS_MUSIC) != 0;
    // A record read back has to meet the same rules as new settings. This runs after the fields
    // are filled because some checks look at boot_files.
    for (int key = 0; key < SETTINGS_KEYS; ++key) {
        std::string problem = settings_problem(static_cast<SettingsKey>(key), s);
        if (!problem.empty())
            throw Failure("settings record: its " + std::string(SETTINGS_KEY_NAMES[key]) + " " +
                          problem);
    }
    // Composing again covers what was not read above: the no_space, missing_press_setup,
    // boot_launcher, makeboot_notice and insert_disk texts, and the bytes behind each terminating
    // zero. disk_set is copied over first, since compose_settings leaves it zero and any other
    // value would fail the comparison.
    InstallerSettings again = compose_settings(s, record.total_bytes);
    again.disk_set = record.disk_set; // how the game is released, not a setting
    if (std::memcmp(&again, &record, sizeof record) != 0)
        throw Failure("settings record: its texts and figures do not agree with each other");
    return s;
}

// Returns the offset of the single record that lies wholly before image_end, or nothing if there
// is none. A second signature is an error, because it would be unclear which record counts.
std::optional<size_t> find_settings(const Bytes& exe, size_t image_end) {
    std::optional<size_t> found;
    size_t end = std::min(image_end, exe.size());
    // The memchr length is the number of start positions left: with an end of 1000, a record of
    // 600 bytes and at 0, it is 401, for the starts 0 to 400. A signature too near the end to hold
    // a record is not found.
    for (size_t at = 0; at + sizeof(InstallerSettings) <= end; ++at) {
        // The signature's first byte found by memchr: the runner searches
        // every SETUP.EXE's load image as it starts.
        const void* next =
            std::memchr(&exe[at], SIGNATURE[0], end - sizeof(InstallerSettings) + 1 - at);
        if (next == nullptr)
            break;
        // Jumps to the byte found; the loop's increment then goes on one byte behind it, whether
        // or not the full signature matched.
        at = static_cast<size_t>(static_cast<const uint8_t*>(next) - exe.data());
        if (std::memcmp(&exe[at], SIGNATURE, SETTINGS_SIGNATURE_BYTES) != 0)
            continue;
        if (found)
            throw Failure("the load image holds two settings records");
        found = at;
    }
    // The version is read from the raw bytes right behind the signature. It is tested after the
    // scan, so two records are reported before a wrong version.
    if (found && get16(&exe[*found + SETTINGS_SIGNATURE_BYTES]) != SETTINGS_VERSION)
        throw Failure("the settings record has version " +
                      std::to_string(get16(&exe[*found + SETTINGS_SIGNATURE_BYTES])) +
                      ", this build knows version " + std::to_string(SETTINGS_VERSION));
    return found;
}

InstallerSettings settings_at(const Bytes& exe, size_t offset) {
    InstallerSettings record;
    // Copied out because a record can begin at any byte, where a pointer to the struct might be
    // misaligned. The offset must leave room for a whole record, as those from find_settings do.
    std::memcpy(&record, &exe.at(offset), sizeof record);
    return record;
}

// Overwrites the record in place: the executable keeps its size, and everything behind the record
// stays where it was. The offset has the same precondition as in settings_at.
void put_settings(Bytes& exe, size_t offset, const InstallerSettings& record) {
    std::memcpy(&exe.at(offset), &record, sizeof record);
}

} // namespace pack
