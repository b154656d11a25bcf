// The installer's settings record (catalogue/settings.h) on the host side:
// the values a settings file gives, the record composed from them, the
// values read back out of a record, and the record found in an executable.
// Shared by the packer and the runner.
#pragma once

#include "pack_util.h"

#include "catalogue/settings.h"

#include <optional>
#include <string>

namespace pack {

// The values, as code page 437 bytes.
struct Settings {
    std::string title;
    std::string game;
    std::string default_path;
    std::string launcher;
    std::string copyright;  // at most 80 columns; the record pads it with blanks
    std::string fatal_text; // the closing text after a fatal error
    bool required_auto = true;
    uint32_t required_bytes = 0; // when not auto
    bool boot_files = true;
    std::string trademark;    // behind the game's name in MAKEBOOT.BAT's first line
    std::string floppy_label; // the volume label MAKEBOOT.BAT gives the floppy
    bool music = true;
};

// The keys of a settings file, in the order `settings` prints them.
enum class SettingsKey {
    TITLE,
    GAME,
    DEFAULT_PATH,
    LAUNCHER,
    COPYRIGHT,
    FATAL_TEXT,
    REQUIRED_BYTES,
    BOOT_FILES,
    TRADEMARK,
    FLOPPY_LABEL,
    MUSIC
};
enum { SETTINGS_KEYS = 11 };
extern const char* const SETTINGS_KEY_NAMES[SETTINGS_KEYS];

// Empty when the key's value fits the installer's screens, DOS and the
// record, else why not. Needs the whole settings: what MAKEBOOT.BAT may hold
// depends on boot_files.
std::string settings_problem(SettingsKey key, const Settings& settings);

// The record for the values; total_bytes is what the entries add up to.
// The values must have passed settings_problem.
InstallerSettings compose_settings(const Settings& settings, uint32_t total_bytes);

// The values a record was composed from. Throws Failure when the record is
// not one compose_settings makes (a damaged or foreign record), naming the
// field: every record it takes passes the installer's start-up check.
Settings decompose_settings(const InstallerSettings& record);

// Where the settings record lies in exe's load image, or nothing when it
// holds none. Throws Failure on a signature found twice or a version this
// build does not know.
std::optional<size_t> find_settings(const Bytes& exe, size_t image_end);

InstallerSettings settings_at(const Bytes& exe, size_t offset);
void put_settings(Bytes& exe, size_t offset, const InstallerSettings& record);

} // namespace pack
