// The process as DOS sees it: its path (element 0 of the argument vector),
// and what DOS resets at power-on and releases when the process ends.
#include "dos_internal.h"
#include "host_internal.h"
#include "host_machine.h"
#include "platform.h"

namespace hostdos {
static std::string program;
}

using namespace hostdos;

void host::set_program_path(const std::string& dos_path) {
    program = dos_path;
}

const char* program_path(void) {
    return program.c_str();
}

void host_dos_reset() {
    reset_drives();
    reset_files();
    reset_memory();
    reset_critical();
    program.clear();
}

void host_dos_close_all() {
    close_all_files();
}
