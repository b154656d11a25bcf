// The installer's settings: the game-specific texts and figures, in one
// record of the load image that the packer finds by its signature and
// rewrites for another game. The texts are the catalogue's game-specific
// entries, already composed; each has a fixed room, so that the record and
// the load image keep their layout whatever the game.
//
// Offset  Bytes  Field
//      0      8  signature "ZQSETUP\x1A"
//      8      2  version (3)
//     10      2  flags: bit 0 boot files, bit 1 music, bit 2 required_bytes
//                was the files' sum when packed
//     12      4  required_bytes: the free space the install drive needs
//     16      4  total_bytes: the entries' unpacked sizes added up, the
//                figure the overall percentage counts against
//     20      *  the texts, each zero-terminated in its room (below)
//    896     10  the disk set (DiskSet, below): all 0 for a one-file installer
// Numbers are little-endian; the record is the same on both targets.
#pragma once

#include <stdint.h>

// The demo's free-space figure: its twelve files' unpacked sizes added up.
// Written once, as digits, since its no-space text carries it as well.
#define REQUIRED_BYTES_DIGITS 15101013
enum : uint32_t { REQUIRED_BYTES = REQUIRED_BYTES_DIGITS };

enum : uint16_t {
    SETTINGS_VERSION = 3,
    SETTINGS_BOOT_FILES = 1,    // write CONFIG.QZI, AUTOEXEC.QZI and MAKEBOOT.BAT
    SETTINGS_MUSIC = 2,         // look for the FM chip and play the tune
    SETTINGS_REQUIRED_AUTO = 4, // the packer's note: required_bytes = total_bytes
    SETTINGS_KNOWN_FLAGS = 7,
};

// The longest values the texts are composed from, and the rooms of the
// composed texts (wording, value and the terminator).
enum : uint16_t {
    SETTINGS_SIGNATURE_BYTES = 8,
    SETTINGS_TITLE_MAX = 80,
    SETTINGS_GAME_MAX = 40,
    SETTINGS_PATH_MAX = 67,     // the path mask's length
    SETTINGS_LAUNCHER_MAX = 12, // a DOS 8.3 name
    SETTINGS_COPYRIGHT_COLUMNS = 80,
    SETTINGS_NOTICE_MAX = 80, // the copyright row's notice, whole
    SETTINGS_NUMBER_MAX = 10, // digits of a 32-bit figure
    SETTINGS_TRADEMARK_MAX = 10,
    SETTINGS_FATAL_TEXT_MAX = 78, // the closing box's widest line
    SETTINGS_LABEL_MAX = 11,      // a DOS volume label

    UNPACKING_INTO_BYTES = 11 + SETTINGS_GAME_MAX + 6 + 1, // " Unpacking " G " into "
    NO_SPACE_BYTES = 36 + SETTINGS_GAME_MAX + 10 + SETTINGS_NUMBER_MAX + 6 + 1,
    DONE_TYPE_TO_PLAY_BYTES = 29 + SETTINGS_LAUNCHER_MAX + 9 + 1,
    MISSING_PRESS_SETUP_BYTES = 45 + SETTINGS_LAUNCHER_MAX + 1 + 1,
    MAKEBOOT_TITLE_BYTES = 49 + SETTINGS_GAME_MAX + SETTINGS_TRADEMARK_MAX + 2 + 1,
    MAKEBOOT_NOTICE_BYTES = 6 + SETTINGS_NOTICE_MAX + 2 + 1,
    MAKEBOOT_FORMAT_BYTES = 17 + SETTINGS_LABEL_MAX + 2 + 1, // "@format a: /s /v:" L
    INSERT_DISK_BYTES = 14 + SETTINGS_GAME_MAX + 6 + 1,      // "Please insert " G " disk "
};

// An installer released on several disks: SETUP.EXE on disk 1 holds the
// archive's first part, each further disk a part of its own behind a small
// header (archive/volume.h). The packer fills this in; the texts and figures
// above are the same whichever way the game is released.
struct DiskSet {
    uint32_t identity;         // the set's own number, in every further part's header
    uint32_t first_part_bytes; // archive bytes behind the load image on disk 1
    uint16_t disk_count;       // 0 for a one-file installer
};

struct InstallerSettings {
    char signature[SETTINGS_SIGNATURE_BYTES];
    uint16_t version;
    uint16_t flags;
    uint32_t required_bytes;
    uint32_t total_bytes;
    char default_path[SETTINGS_PATH_MAX + 1];            // MSG_DEFAULT_PATH
    char title[SETTINGS_TITLE_MAX + 1];                  // MSG_TITLE
    char copyright_line[SETTINGS_COPYRIGHT_COLUMNS + 1]; // MSG_COPYRIGHT_LINE, padded
    char unpacking_into[UNPACKING_INTO_BYTES];           // MSG_UNPACKING_INTO
    char no_space[NO_SPACE_BYTES];                       // MSG_NO_SPACE
    char done_type_to_play[DONE_TYPE_TO_PLAY_BYTES];     // MSG_DONE_TYPE_TO_PLAY
    char missing_press_setup[MISSING_PRESS_SETUP_BYTES]; // MSG_MISSING_PRESS_SETUP
    char makeboot_title[MAKEBOOT_TITLE_BYTES];           // MAKEBOOT.BAT line 1
    char makeboot_notice[MAKEBOOT_NOTICE_BYTES];         // MAKEBOOT.BAT line 2
    char boot_launcher[SETTINGS_LAUNCHER_MAX + 1];       // what AUTOEXEC.QZI starts
    char fatal_closing[SETTINGS_FATAL_TEXT_MAX + 1];     // MSG_SEE_README
    char makeboot_format[MAKEBOOT_FORMAT_BYTES];         // MAKEBOOT.BAT line 8
    char insert_disk[INSERT_DISK_BYTES];                 // MSG_INSERT_DISK; the number follows
    DiskSet disk_set;
};

static_assert(__builtin_offsetof(InstallerSettings, required_bytes) == 12, "fixed layout");
static_assert(__builtin_offsetof(InstallerSettings, default_path) == 20, "fixed layout");
static_assert(__builtin_offsetof(InstallerSettings, disk_set) == 896, "fixed layout");
// 906 bytes of fields and the padding to a multiple of four, on both targets.
static_assert(sizeof(InstallerSettings) == 908, "the same record on both targets");

// What the installer checks before it uses the record: its signature, its
// version, and a terminator inside every text's room. The packer's records
// pass; a damaged one would send unterminated texts into fixed buffers.
// The DOS program and the host runner refuse a record by this one rule.
bool settings_record_is_sound(const InstallerSettings& record);

// The short text a refused record gets, on the console before anything is
// drawn: the installer cannot trust its own texts then.
// The installer ends with SETTINGS_DAMAGED_EXIT then, apart from its 0
// (done) and 1 (aborted, or a fatal error).
extern const char SETTINGS_DAMAGED_TEXT[];
enum : uint8_t { SETTINGS_DAMAGED_EXIT = 2 };

// The demo's settings as built; the packer rewrites the copy in SETUP.EXE,
// the host runner the one in memory.
extern InstallerSettings installer_settings;
