// Placeholders for the calls of the installation sequence whose real homes
// (archive/, music/) are still being written, so that the installer links
// and runs with an archive that holds only its end marker. Each is weak: the
// real definition replaces it as soon as it is linked in. This file goes
// away once every one of them has landed; it is kept last among the core's
// objects so that a library link prefers the real member.
#include "archive/entry_header.h"
#include "archive/extract.h"
#include "archive/transfer.h"
#include "driver/install_state.h"
#include "music/fm_player.h"
#include "platform.h"
#include "ui/screen.h"

#define PENDING __attribute__((weak))

PENDING TransferBuffers transfer;

// Knows only the end marker: a header size of 0. Anything else is more
// than this placeholder can read, so the walk ends there too.
PENDING bool next_entry_header(void) {
    uint8_t header_size = 0;
    dos_read(install_state.archive_handle, &header_size, 1);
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

// No FM chip: the timer is never hooked, so none of the rest is reached.
PENDING uint16_t fm_detect(void) {
    return 0;
}
PENDING void fm_timer_hook(uint16_t) {}
PENDING void fm_pause(void) {}
PENDING void fm_resume(void) {}
PENDING void fm_set_volume(uint16_t) {}
PENDING void fm_start(void) {}
PENDING void fm_stop(void) {}
extern "C" PENDING uint32_t fm_tick(void) {
    return 0;
}
