// Critical errors, raised as DOS raises them: from inside the failing call,
// before the operation touches anything, so that a retry after the user
// has put a disk in goes on as if nothing had happened.
//
// The status word is what DOS hands an int 24h handler in AX: the drive
// (0 = A:) in the low byte; in the high byte bit 7 clear for a disk error,
// bit 0 set for a write, bits 1-2 the area (1 allocation table, 2 directory,
// 3 data), and bits 3 and 4: fail and retry are allowed. Ignore is not
// allowed (bit 5 clear), so an ignore answer fails the call, as DOS 3.1 and
// later do then. Without a handler the call fails: the default handler of
// COMMAND.COM would ask the user, and there is none to ask here.
#include <stdio.h>
#include <stdlib.h>

#include "dos_internal.h"
#include "host_internal.h"
#include "host_machine.h"
#include "platform.h"

namespace hostdos {

enum : uint16_t {
    WRITE_BIT = 0x0100,
    MAY_FAIL = 0x0800,
    MAY_RETRY = 0x1000,
    NOT_A_DISK_ERROR = 0x8000,
    CODE_NOT_READY = 2,
    CODE_WRITE_PROTECTED = 0,
};

static CriticalErrorHandler handler;
static void (*critical_abort)();
static bool abort_pending;

void reset_critical() {
    handler = nullptr;
    critical_abort = nullptr;
    abort_pending = false;
}

// The critical error the operation meets on the drive, or -1.
static int pending_code(const Drive& drive, DiskAccess access) {
    if (drive.fault_code >= 0) {
        return drive.fault_code;
    }
    if (!drive.ready) {
        return CODE_NOT_READY;
    }
    if (drive.write_protected && (static_cast<uint16_t>(access) & WRITE_BIT) != 0) {
        return CODE_WRITE_PROTECTED;
    }
    return -1;
}

bool disk_ready(int drive, DiskAccess access) {
    for (;;) {
        const Drive& state = drives[drive];
        int code = pending_code(state, access);
        if (code < 0) {
            return true;
        }
        if (handler == nullptr) {
            return false;
        }
        uint16_t status =
            static_cast<uint16_t>(static_cast<uint16_t>(access) | MAY_FAIL | MAY_RETRY | drive);
        if (state.fault_code >= 0 && state.fault_device) {
            status |= NOT_A_DISK_ERROR;
        }
        // The handler may show a box, wait for keys (and the key script may
        // put the disk in meanwhile), or end the program by dos_exit: nothing
        // has been changed yet, so there is nothing to undo.
        uint16_t answer = handler(static_cast<uint16_t>(code), status);
        if (answer == CRIT_RETRY) {
            continue;
        }
        if (answer == CRIT_ABORT) {
            abort_pending = true;
        }
        return false;
    }
}

void finish_call() {
    host_clock_poll();
    if (abort_pending) {
        abort_pending = false;
        if (critical_abort == nullptr) {
            fprintf(stderr, "simulated PC: a critical error was aborted, but the program gave "
                            "no way out (host::set_critical_abort)\n");
            abort();
        }
        critical_abort();
    }
}

static void set_fault(char letter, int code, bool device) {
    if (Drive* drive = drive_of_letter(letter)) {
        drive->fault_code = code < 0 ? -1 : code;
        drive->fault_device = device && code >= 0;
    }
}

} // namespace hostdos

using namespace hostdos;

void dos_set_critical_handler(CriticalErrorHandler new_handler) {
    handler = new_handler;
}

void host::set_drive_ready(char letter, bool ready) {
    if (Drive* drive = drive_of_letter(letter)) {
        drive->ready = ready;
    }
}

void host::set_write_protected(char letter, bool on) {
    if (Drive* drive = drive_of_letter(letter)) {
        drive->write_protected = on;
    }
}

void host::set_drive_fault(char letter, int code) {
    set_fault(letter, code, false);
}

void host::set_device_fault(char letter, int code) {
    set_fault(letter, code, true);
}

void host::set_critical_abort(void (*way_out)()) {
    critical_abort = way_out;
}
