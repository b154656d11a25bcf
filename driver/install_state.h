// The installer's global record, which the driver owns.
#pragma once

#include <stdint.h>

// The free space required and the figure the percentages count against are
// the settings record's (required_bytes, total_bytes).
#include "catalogue/settings.h"

#include "dos_rules.h"

enum { INSTALL_PATH_BYTES = DOS_PATH_BELOW, NO_HANDLE = -1 };

struct InstallState {
    char install_path[INSTALL_PATH_BYTES]; // at most DOS_INSTALL_PATH_MAX characters
    uint16_t missing_count;                // entries skipped or deleted
    uint16_t list_row;                     // 0 = screen row 8 ... 8 = row 16
    uint32_t bytes_done_total;             // bytes written for all entries
    int16_t archive_handle;                // the executable, or NO_HANDLE
    uint16_t start_drive;                  // current drive at start, 1 = A:
    uint16_t install_drive;                // current drive after selecting the path's
    uint16_t music_present;                // fm_detect at start
    uint16_t music_running;                // timer handler installed
    uint16_t crit_drive;                   // latest critical error: drive, 0 = A:
    uint16_t crit_code;                    // latest critical error: code + 1
};

extern InstallState install_state;

// The installation sequence, setup_main, is the program's entry
// (platform.h): from start-up to exit_screen; it never returns.

// Every module's state as the loaded program has it: the record above, the
// transfer blocks (transfer_reset) and the music player's block (fm_reset).
// DOS loads the program afresh for every run; a process that runs the
// installer more than once (the host's run_installer) calls this before
// each run.
void reset_installer(void);
