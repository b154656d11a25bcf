// The binding between the core and the simulated PC: what DOS's start-up
// code and linker do for the real-mode build.
#include "installer_run.h"

#include "driver/install_state.h"
#include "host_machine.h"
#include "platform.h"

int run_installer() {
    reset_installer();
    host::set_timer_body(fm_tick);
    host::set_critical_abort(critical_error_abort);
    return host::run_program(setup_main);
}
