// What DOS allows in names and paths, as every part of this system that
// makes, checks or installs DOS names needs it: the installer, the packer
// and their tests.
#pragma once

#include <stdint.h>

enum : uint8_t {
    DOS_BASE_NAME_MAX = 8, // an 8.3 name: up to 8 characters,
    DOS_EXTENSION_MAX = 3, // a dot and up to 3 more
    // A directory's full path as DOS keeps it, drive and backslashes
    // included ("C:\GAMES\OSTRIN2"); a directory below that fails to be made.
    DOS_DIRECTORY_MAX = 66,
    // The install path a user may type: "X:\" and 64 characters.
    DOS_TYPED_PATH_MAX = 67,
    // The same with the backslash the installer puts behind it.
    DOS_INSTALL_PATH_MAX = DOS_TYPED_PATH_MAX + 1,
    // A path without its drive stays below this many characters.
    DOS_PATH_BELOW = 80,
    // The program's own path behind the environment, at most.
    DOS_PROGRAM_PATH_MAX = 128,
};

// A byte DOS refuses in any name: the controls, the blank and these. Names
// DOS would take but that hold bytes outside ASCII are refused on top of
// this by the installer's own entry names (the host cannot create them as
// the DOS names asked for, so two targets would install different files).
inline bool dos_name_byte_refused(uint8_t ch) {
    if (ch <= ' ') {
        return true;
    }
    switch (ch) {
    case '"':
    case '*':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '|':
        return true;
    default:
        return false;
    }
}

// The byte may stand in an installer entry's name part: ASCII that DOS
// takes, not the DEL control, not the dot that ends the base name.
inline bool entry_name_byte(uint8_t ch) {
    return ch < 0x7F && ch != '.' && !dos_name_byte_refused(ch);
}

// The DOS devices a name part must not be, whatever its extension: DOS
// would send the file's bytes to the device. Zero-separated, two zeros at
// the end.
inline constexpr char DOS_DEVICE_NAMES[] = "CON\0PRN\0AUX\0NUL\0COM1\0COM2\0COM3\0COM4\0"
                                           "LPT1\0LPT2\0LPT3\0CLOCK$\0";

// The devices of drivers a DOS machine usually loads: EMM386's EMMXXXX0,
// HIMEM's XMSXXXX0, a CD-ROM driver's MSCD001, MS-DOS 7's CONFIG$. Where the
// driver is loaded DOS opens its device for such a name, whatever the
// extension, as for those above: the installer then counts the file missing
// (it asks DOS after each create), and the packer refuses the names. Listed
// as DOS_DEVICE_NAMES is.
inline constexpr char DOS_DRIVER_DEVICE_NAMES[] = "EMMXXXX0\0XMSXXXX0\0MSCD001\0CONFIG$\0";
