// The settings of the demo installer, Ostrin 2: what STUB.EXE carries and
// what the packer keeps unless it is given a settings file; and the check
// every record passes before the installer uses it.
#include "catalogue/settings.h"

#define DEMO_NOTICE "Ostrin 2 (C) Copyright 1996 Brimcot Technologies"
#define DIGITS_OF(number) #number
#define TEXT_OF_NUMBER(number) DIGITS_OF(number)

// Kept, and never folded into the code by link-time optimisation, which
// would otherwise see a record nothing writes: the packer rewrites these
// bytes in the executable after the build.
#if defined(__clang__)
#define KEPT_AS_LINKED __attribute__((used))
#else
#define KEPT_AS_LINKED __attribute__((used, externally_visible))
#endif

KEPT_AS_LINKED InstallerSettings installer_settings = {
    {'Z', 'Q', 'S', 'E', 'T', 'U', 'P', '\x1A'},
    SETTINGS_VERSION,
    SETTINGS_BOOT_FILES | SETTINGS_MUSIC | SETTINGS_REQUIRED_AUTO,
    REQUIRED_BYTES,
    REQUIRED_BYTES,
    "C:\\GAMES\\OSTRIN2\\",
    "Ostrin 2 Installation Program V1.30",
    // One full row: notice in columns 2-60, support line in columns 62-79.
    "\xB3"
    " " DEMO_NOTICE "          "
    "\xB3"
    " Tel. 555-0142    "
    "\xB3",
    " Unpacking Ostrin 2 into ",
    "Not enough free space on this disk!\nOstrin 2 requires " TEXT_OF_NUMBER(
        REQUIRED_BYTES_DIGITS) " bytes",
    "Installation Completed. Type ZQ2 to play.",
    "Some files are missing. Press a key to setup ZQ2.",
    "@echo MAKEBOOT - Make a bootable floppy disk for Ostrin 2(TM)\r\n",
    "@echo " DEMO_NOTICE "\r\n",
    "ZQ2.BAT",
    "Read section 'Configuration' in the README.DOC.",
    "@format a: /s /v:BRIMCOT\r\n",
    "Please insert Ostrin 2 disk ",
    {0, 0, 0},
};

const char SETTINGS_DAMAGED_TEXT[] = "The installer's settings are damaged.\r\n";

static bool terminated(const char* room, uint16_t size) {
    for (uint16_t at = 0; at < size; ++at) {
        if (room[at] == '\0') {
            return true;
        }
    }
    return false;
}

#define TERMINATED(field) terminated(record.field, sizeof record.field)

// The signature without its last byte: a whole copy of it in the load image
// would be a second record to the packer, which looks for it.
static const char SIGNATURE_START[] = "ZQSETUP";

bool settings_record_is_sound(const InstallerSettings& record) {
    for (uint16_t at = 0; at + 1 < SETTINGS_SIGNATURE_BYTES; ++at) {
        if (record.signature[at] != SIGNATURE_START[at]) {
            return false;
        }
    }
    return record.signature[SETTINGS_SIGNATURE_BYTES - 1] == '\x1A' &&
           record.version == SETTINGS_VERSION && TERMINATED(default_path) && TERMINATED(title) &&
           TERMINATED(copyright_line) && TERMINATED(unpacking_into) && TERMINATED(no_space) &&
           TERMINATED(done_type_to_play) && TERMINATED(missing_press_setup) &&
           TERMINATED(makeboot_title) && TERMINATED(makeboot_notice) && TERMINATED(boot_launcher) &&
           TERMINATED(fatal_closing) && TERMINATED(makeboot_format) && TERMINATED(insert_disk);
}
