// The simulated PC as a whole: power-on and running one program. A run
// ends when the program calls dos_exit (or returns from its entry), or when
// the keyboard has no more keys to give; either way the program's frames are
// left by longjmp, so the core needs no way back of its own.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include "host_internal.h"
#include "host_machine.h"
#include "pc.h"
#include "platform.h"

static jmp_buf* running_program;

static void close_what_the_process_holds() {
    stream_close_all();
    host_dos_close_all();
}

void machine_stop(int code) {
    if (running_program == nullptr) {
        fprintf(stderr, "simulated PC: the program ended (code %d) outside run_program\n", code);
        abort();
    }
    close_what_the_process_holds();
    // setjmp's 0 means "just started", so the code travels one up.
    longjmp(*running_program, code + 1);
}

void dos_exit(uint8_t code) {
    machine_stop(code);
}

namespace host {

void reset_machine() {
    zero_host_memory();
    ports_power_on();
    timer_power_on();
    speaker_power_on();
    keyboard_power_on();
    video_power_on();
    console_start();
    host_dos_reset();
}

int run_program(void (*entry)()) {
    jmp_buf frame;
    jmp_buf* outer = running_program;
    running_program = &frame;
    console_start();
    int result = setjmp(frame);
    if (result == 0) {
        entry();
        // Returning from the entry ends the program as exit(0) would.
        close_what_the_process_holds();
        result = 1;
    }
    running_program = outer;
    return result - 1;
}

} // namespace host
