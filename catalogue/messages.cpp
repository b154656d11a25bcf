// The message catalogue of this build: one language, so a message's id is
// its slot. Texts are code page 437 bytes. The game-specific texts are those
// of the settings record, which the packer sets for each game.
#include "catalogue/messages.h"

#include "catalogue/settings.h"

// An echo with nothing after it makes DOS report whether echoing is on or off, so the line carries
// the byte FF, which code page 437 shows as a blank, and the batch file prints a line that looks
// empty. The CR and LF are part of the text, as in the other MAKEBOOT lines.
#define BLANK_ECHO "@echo \xFF\r\n"

// The pointers are the constants; what they point at is the settings record.
static const char* const catalogue[] = {
    // HIMEM_CANDIDATES
    "C:\\WINDOWS\\HIMEM.SYS",
    "C:\\WIN95\\HIMEM.SYS",
    "C:\\WIN31\\HIMEM.SYS",
    "C:\\DOS\\HIMEM.SYS",
    nullptr,
    // EMM386_CANDIDATES
    "C:\\WINDOWS\\EMM386.EXE",
    "C:\\WIN95\\EMM386.EXE",
    "C:\\WIN31\\EMM386.EXE",
    "C:\\DOS\\EMM386.EXE",
    nullptr,
    // 10
    installer_settings.default_path,
    "1 -> English",
    installer_settings.title,
    installer_settings.copyright_line,
    " Enter the full path to install the game ",
    installer_settings.unpacking_into,
    " Files \xCD\xCD\xCD\xCD\xCD\xCD\xCD Length \xCD\xCD\xCD\xCD\xCD Current \xCD\xCD\xCD Done ",
    "   0%  Done ",
    "Installation Completed. Press a key to setup Ostrin 2.",
    installer_settings.missing_press_setup,
    // 20
    installer_settings.done_type_to_play,
    installer_settings.no_space,
    "Can't create this directory!",
    "I can't open the archive file\n",
    "I can't read the archive",
    "Installation Aborted by user.",
    "Can't run Setup. Type SETUP to setup Ostrin 2.",
    " Error ",
    " Hit any key to continue ",
    " Hit any key to return to DOS ",
    // 30
    installer_settings.fatal_closing,
    " [R]etry or [A]bort ? ",
    "RA",
    " Fatal Error ",
    "Not Extracted.",
    "Unknown method.",
    "I don't know how to unpack this file.",
    "This file is corrupted. I'm going to delete it.",
    "          Corrupted -> Deleted.",
    "I can't create this file.",
    // 40
    "I can't read the archive.",
    "Archive is corrupted.",
    "Can't write on disk.",
    "Archive is corrupted.",
    "Not enough Free memory.",
    "Installation failed due to hardware problems.",
    "Reading",
    "Unpacking",
    "Writing",
    " (Drive ",
    // 50
    "Contact Brimcot Technologies.",
    "Disk is write protected.",
    "invalid drive",
    "Drive is not ready",
    "invalid command",
    "Data Error (Bad CRC)",
    "Invalid device request",
    "Seek error",
    "Invalid media type",
    "Sector not found",
    // 60
    "Printer out of paper error",
    "Write fault error",
    "Read fault error",
    "General failure",
    "reserved",
    "reserved",
    "Invalid disk change",
    // MAKEBOOT_LINES
    installer_settings.makeboot_title,
    installer_settings.makeboot_notice,
    BLANK_ECHO,
    // 70
    "@echo Making bootable floppy now....\r\n",
    BLANK_ECHO,
    "@echo When asked if you wish to format another, hit 'n'.\r\n",
    BLANK_ECHO,
    installer_settings.makeboot_format,
    "", // the "@cd" line composed from the install path
    "@echo Please wait....\r\n",
    "@copy CONFIG.QZI a:config.sys>nul\r\n",
    "@copy AUTOEXEC.QZI a:autoexec.bat>nul\r\n",
    BLANK_ECHO,
    // 80
    "@echo Finished making your bootable floppy.\r\n",
    BLANK_ECHO,
    "@echo To run the game, leave this floppy in the drive and re-start your computer.\r\n",
    BLANK_ECHO,
    "@echo To re-start your computer from DOS, press the Ctrl-Alt-Del keys at the\r\n",
    "@echo same time.\r\n",
    BLANK_ECHO,
    "@echo Or, to re-start your computer from Windows 95, in Windows hit the 'Start'\r\n",
    "@echo button and choose 'Shut Down...', then select 'Restart the computer' and\r\n",
    "@echo hit the 'Yes' button.\r\n",
    // 90
    nullptr,
    // The disk box of an installer released on several disks
    installer_settings.insert_disk,
    "This is not the disk asked for.",
    " Next Disk ",
    " Hit any key to continue, Esc to abort ",
};

// The array takes its length from its initialisers, so a text added or dropped without a matching
// change to MessageId stops the build here. A lost comma does too: the compiler would join two
// neighbouring literals into one, leaving 94 entries for 95 slots. Two texts that trade places
// still pass, so the order has to be kept by hand against the enum.
static_assert(sizeof(catalogue) / sizeof(catalogue[0]) == CATALOGUE_SLOTS, "one slot each");

// The result points at the text itself, not at a copy; for a game-specific slot that is the
// settings record, so a changed record shows through without touching the table. A caller can walk
// a list by counting ids up until nullptr: from 67 the MAKEBOOT lines run to 89 and 90 ends them.
// Slot 75 is an empty string rather than nullptr, so such a walk goes on past it.
const char* msg(uint16_t id) {
    // The id is unsigned, so this one comparison covers the whole range: 94 gives the last text,
    // 95 and above give nullptr, the same answer as an empty slot.
    return id < CATALOGUE_SLOTS ? catalogue[id] : nullptr;
}
