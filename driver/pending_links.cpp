// Placeholders for the calls of the installation sequence whose real homes
// (archive/) are still being written, so that the installer links
// and runs with an archive that holds only its end marker. Each is weak: the
// real definition replaces it as soon as it is linked in. This file goes
// away once every one of them has landed; it is kept last among the core's
// objects so that a library link prefers the real member.
#include "archive/entry_header.h"
#include "archive/extract.h"
#include "archive/transfer.h"
#include "driver/install_state.h"
#include "platform.h"
#include "driver/messages.h"
#include "ui/message_box.h"
#include "ui/screen.h"

#define PENDING __attribute__((weak))

PENDING TransferBuffers transfer;

// Knows only the end marker, a header size of 0: anything else (or nothing
// to read) is more than this placeholder can make sense of, and ends the
// installation as a damaged archive does.
PENDING bool next_entry_header(void) {
    uint8_t header_size = 0xFF;
    if (dos_read(install_state.archive_handle, &header_size, 1) != 1 || header_size != 0) {
        message_box(msg(MSG_HEADER_CORRUPTED, install_state.language), BOX_FATAL);
    }
    return false;
}

PENDING void extract_entry(void) {}
PENDING void crc16_build_table(void) {}

PENDING void show_status(const char* word, uint8_t attribute) {
    fill_cells(16, 17, 50, 0x1ECD);
    if (word != nullptr) {
        put_centered(17, word, attribute);
    }
}
