// The register gateway: every software interrupt of the DOS platform goes
// through intcall with a register record, so the INT instruction and the
// register shuffling around it exist once in the program.
#pragma once

#include <stdint.h>

// The layout matches the order intcall pushes and pops the registers.
struct Regs {
    union {
        struct {
            uint32_t edi, esi, ebp, _esp, ebx, edx, ecx, eax;
            uint32_t _fsgs, _dses, eflags;
        };
        struct {
            uint16_t di, hdi, si, hsi, bp, hbp, _sp, _hsp;
            uint16_t bx, hbx, dx, hdx, cx, hcx, ax, hax;
            uint16_t gs, fs, es, ds, flags, hflags;
        };
        struct {
            uint8_t dil, dih, edi2, edi3, sil, sih, esi2, esi3;
            uint8_t bpl, bph, ebp2, ebp3, _spl, _sph, _esp2, _esp3;
            uint8_t bl, bh, ebx2, ebx3, dl, dh, edx2, edx3;
            uint8_t cl, ch, ecx2, ecx3, al, ah, eax2, eax3;
        };
    };
};

enum : uint16_t { FLAG_CARRY = 0x0001, FLAG_INTERRUPTS = 0x0200 };

// Set once at start-up: the program's data segment (DS = ES = SS) and the
// segment of its program segment prefix.
extern "C" uint16_t data_segment;
extern "C" uint16_t psp_segment;

// Zeroes the record, points DS and ES at the program's data and presets the
// carry flag, so a service that silently does nothing reads as a failure.
void regs_init(Regs* regs);
extern "C" __attribute__((regparm(3))) void intcall(uint8_t number, const Regs* in, Regs* out);

// int 21h with the record in and out; true when DOS cleared the carry. A
// critical error answered with CRIT_ABORT ends the program here, right
// after DOS has left the failing call.
bool dos_call(Regs* regs);

// The far address (segment << 16 | offset) of a routine in the code segment.
inline uint32_t far_code_address(const void* code) {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return static_cast<uint32_t>(segment) << 16 | reinterpret_cast<uint32_t>(code);
}
