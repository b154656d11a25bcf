// Start-up after the assembly entry, the program's path and its exit.
#include "platform.h"
#include "dos_internal.h"
#include "regs.h"

enum : uint16_t { PSP_ENVIRONMENT = 0x2C, PATH_BYTES = 128 };

extern char __stack_top[];

static char path[PATH_BYTES];

// Element 0 follows the environment strings (ended by an empty one) and a
// word holding the count of further strings.
static void read_program_path(void) {
    uint16_t environment = far_peek16(psp_segment, PSP_ENVIRONMENT);
    uint16_t at = 0;
    while (far_peek8(environment, at) != 0) {
        while (far_peek8(environment, at) != 0) {
            ++at;
        }
        ++at;
    }
    at = static_cast<uint16_t>(at + 3);
    for (uint16_t i = 0; i < PATH_BYTES - 1; ++i) {
        path[i] = static_cast<char>(far_peek8(environment, static_cast<uint16_t>(at + i)));
        if (path[i] == '\0') {
            break;
        }
    }
}

extern "C" [[noreturn]] void dos_start(void) {
    // DOS gave us all the memory there is; keep what the program needs so
    // that the 64 KB blocks can be granted.
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x4A;
    regs.es = psp_segment;
    regs.bx = static_cast<uint16_t>(data_segment - psp_segment +
                                    ((reinterpret_cast<uint32_t>(__stack_top) + 15) >> 4));
    dos_call(&regs);
    extern char break_entry[];
    int_set_vector(0x23, far_code_address(break_entry));
    read_program_path();
    console_start();
    setup_main();
}

const char* program_path(void) {
    return path;
}

void dos_exit(uint8_t code) {
    stream_close_all();
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x4C;
    regs.al = code;
    for (;;) {
        intcall(0x21, &regs, nullptr);
    }
}
