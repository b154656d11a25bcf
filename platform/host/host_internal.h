// The few calls between the two halves of the simulated PC: the machine
// (memory, BIOS, devices, run_program) and the simulated DOS (dos_*.cpp).
// Neither the installer nor the tests use these; keep the list short.
#pragma once

#include <stddef.h>

// ---------------------------------------------------------------- the DOS half
// Power-on DOS state, called by reset_machine: no drives mapped, every
// handle closed, heap, blocks, program path and critical handler at their
// defaults, no faults.
void host_dos_reset();
// Closes every open DOS handle; dos_exit calls it before the program's
// frames are left, as DOS does when a process ends.
void host_dos_close_all();

// ---------------------------------------------------------------- the machine half
// All of conventional memory and the high memory area zeroed (power-on).
void zero_host_memory();
// Zeroes whole pages (start and bytes multiples of 4096) by handing them
// back to the kernel, so that only the pages used again are faulted in.
void zero_pages(void* start, size_t bytes);
// Called by the DOS half at every DOS service. In an interactive run it fires
// the timer interrupts that are due by the wall clock, so the music and the
// BIOS clock keep time while the program is busy on the disk; otherwise it
// returns at once.
void host_clock_poll();
