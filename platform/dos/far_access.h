// Far memory and ports in real mode. Far memory is reached through FS so
// that DS, ES and SS stay the program's own. The single-cell accessors are
// inline (the archive reader fetches every packed byte through one); the
// block operations are out of line.
#pragma once

#include <stdint.h>

inline uint8_t far_peek8(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "rm"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}
inline uint16_t far_peek16(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "rm"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}
inline void far_poke8(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "rm"(segment), "r"(static_cast<uint32_t>(offset)), "qi"(value)
                 : "memory");
}
inline void far_poke16(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "rm"(segment), "r"(static_cast<uint32_t>(offset)), "ri"(value)
                 : "memory");
}
void far_copy_to(uint16_t segment, uint16_t offset, const void* source, uint16_t count);
void far_copy_from(void* destination, uint16_t segment, uint16_t offset, uint16_t count);
void far_move(uint16_t segment, uint16_t to_offset, uint16_t from_offset, uint16_t count);
void far_fill16(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count);

inline uint8_t port_in8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}
inline void port_out8(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}
inline void irq_disable(void) {
    asm volatile("cli" : : : "memory");
}
inline void irq_enable(void) {
    asm volatile("sti" : : : "memory");
}
