// The C++ half of the register gateway and the critical-error hook.
#include "platform.h"
#include "regs.h"

uint16_t data_segment;
uint16_t psp_segment;

static CriticalErrorHandler critical_handler;
static uint8_t abort_pending;

void regs_init(Regs* regs) {
    memset(regs, 0, sizeof *regs);
    regs->ds = data_segment;
    regs->es = data_segment;
    regs->flags = FLAG_INTERRUPTS | FLAG_CARRY;
}

bool dos_call(Regs* regs) {
    intcall(0x21, regs, regs);
    if (abort_pending) {
        abort_pending = 0;
        critical_error_abort();
    }
    return (regs->flags & FLAG_CARRY) == 0;
}

void dos_set_critical_handler(CriticalErrorHandler handler) {
    extern char critical_entry[];
    critical_handler = handler;
    int_set_vector(0x24, far_code_address(critical_entry));
}

// Called by the interrupt 24h entry on the program's stack. DOS allows no
// other service than console input here, so an abort is turned into a
// failed call and carried out by dos_call once DOS has returned. DOS may
// meet more errors before it returns (FreeDOS, failing to read a directory,
// tries again elsewhere): once the user has said Abort they fail unasked.
extern "C" __attribute__((regparm(3))) uint16_t critical_dispatch(uint16_t error_code,
                                                                  uint16_t status) {
    if (critical_handler == nullptr || abort_pending) {
        return CRIT_FAIL;
    }
    uint16_t answer = critical_handler(error_code, status);
    if (answer == CRIT_ABORT) {
        abort_pending = 1;
        answer = CRIT_FAIL;
    }
    return answer;
}
