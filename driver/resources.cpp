// What the installer takes and gives back outside the sequence itself: every
// module's state before a run and the releases every way out makes.
#include "archive/transfer.h"
#include "catalogue/messages.h"
#include "driver/install_state.h"
#include "music/fm_player.h"
#include "platform.h"
#include "ui/message_box.h"

void reset_installer(void) {
    memset(&install_state, 0, sizeof install_state);
    transfer_reset();
    fm_reset();
}

void release_at_exit(void) {
    if (install_state.archive_handle != NO_HANDLE) {
        dos_close(install_state.archive_handle);
        install_state.archive_handle = NO_HANDLE;
    }
    if (transfer.read_block != 0) {
        dos_free_block(transfer.read_block);
    }
    if (transfer.write_block != 0) {
        dos_free_block(transfer.write_block);
    }
    if (install_state.music_present != 0 && install_state.music_running != 0) {
        fm_stop();
        fm_timer_hook(0);
    }
}
