// Whether an entry's name stays inside the install directory and is a name
// DOS accepts: parts of at most 8 characters, an optional extension of 1-3,
// separated by single backslashes; no drive, no leading backslash, no "."
// or ".." part, none of the characters DOS refuses in a name, nothing
// outside ASCII, and no part that names a DOS device: DOS would send the
// file's bytes to the device (the screen, a printer, nowhere) whatever the
// extension or directory. The packer judges names by this same routine.
#include "archive/extract.h"
#include "dos_rules.h"
#include "mem.h"

static bool names_a_device(const uint8_t* base, uint16_t length) {
    for (const char* device = DOS_DEVICE_NAMES; *device != '\0'; device += strlen(device) + 1) {
        uint16_t at = 0;
        while (at < length && device[at] != '\0' &&
               (base[at] & 0xDF) == static_cast<uint8_t>(device[at] & 0xDF)) {
            ++at;
        }
        if (at == length && device[at] == '\0') {
            return true;
        }
    }
    return false;
}

bool entry_name_is_safe(const char* name) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(name);
    for (;;) {
        uint16_t base = 0;
        while (entry_name_byte(*at)) {
            ++base;
            ++at;
        }
        if (base == 0 || base > DOS_BASE_NAME_MAX) {
            return false; // also an empty part, "." and ".."
        }
        if (names_a_device(at - base, base)) {
            return false;
        }
        if (*at == '.') {
            ++at;
            uint16_t extension = 0;
            while (entry_name_byte(*at)) {
                ++extension;
                ++at;
            }
            if (extension == 0 || extension > DOS_EXTENSION_MAX) {
                return false;
            }
        }
        if (*at == 0) {
            return true;
        }
        if (*at != '\\') {
            return false;
        }
        ++at;
    }
}
