// The answer to DOS critical errors. A disk error is shown with its drive in
// a Retry/Abort box; anything else simply fails the call, which the caller
// then treats as that service's ordinary failure.
#include "driver/critical_error.h"

#include "catalogue/messages.h"
#include "driver/install_state.h"
#include "platform.h"
#include "ui/message_box.h"

enum : uint16_t {
    NOT_A_DISK_ERROR = 0x8000,
    // Codes past the catalogue's sixteen (later DOS versions pass 16..20)
    // are shown as the general failure they amount to for the installer.
    LAST_CRIT_CODE = MSG_CRIT_15 - MSG_CRIT_00,
    GENERAL_FAILURE_CODE = 12,
    PROMPT_BYTES = 48,
};

static uint16_t append(char* text, uint16_t length, const char* part) {
    while (*part != '\0' && length < PROMPT_BYTES - 1) {
        text[length++] = *part++;
    }
    text[length] = '\0';
    return length;
}

// Shows the latest error; CRIT_RETRY or CRIT_ABORT by the key.
static uint16_t critical_error_prompt(void) {
    uint16_t code = static_cast<uint16_t>(install_state.crit_code - 1);
    if (code > LAST_CRIT_CODE) {
        code = GENERAL_FAILURE_CODE;
    }
    char drive_suffix[3] = "A)";
    drive_suffix[0] = static_cast<char>(drive_suffix[0] + install_state.crit_drive);

    char text[PROMPT_BYTES];
    uint16_t length = append(text, 0, text_of(MSG_CRIT_00 + code));
    length = append(text, length, text_of(MSG_DRIVE_PREFIX));
    append(text, length, drive_suffix);

    uint8_t key = message_box(text, BOX_RETRY);
    if (key == static_cast<uint8_t>(text_of(MSG_RETRY_ABORT_KEYS)[0])) {
        return CRIT_RETRY;
    }
    // Ending the program has to wait until DOS has left the failing call;
    // the platform calls critical_error_abort as soon as it has.
    return CRIT_ABORT;
}

uint16_t critical_error_handler(uint16_t error_code, uint16_t status) {
    if ((status & NOT_A_DISK_ERROR) != 0) {
        return CRIT_FAIL;
    }
    install_state.crit_drive = status & 0xFF;
    install_state.crit_code = static_cast<uint16_t>((error_code & 0xFF) + 1);
    return critical_error_prompt();
}

void critical_error_abort(void) {
    if (install_state.start_drive != install_state.install_drive) {
        dos_set_drive(install_state.start_drive);
    }
    message_box(text_of(MSG_HARDWARE_FAILED), BOX_FATAL);
    dos_exit(1); // not reached: the fatal box ends the program
}
