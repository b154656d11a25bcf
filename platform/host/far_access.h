// Far memory and ports of the simulated PC: conventional memory is one
// 1 MB array (video memory at B800:0000 and B000:0000, the BIOS data area at
// 0040:0000, DOS blocks above the program); ports go to the simulated
// devices.
#pragma once

#include <stdint.h>

extern uint8_t host_memory[0x100000 + 0x10000];

inline uint32_t far_linear(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) << 4) + offset;
}
inline uint8_t far_peek8(uint16_t segment, uint16_t offset) {
    return host_memory[far_linear(segment, offset)];
}
inline uint16_t far_peek16(uint16_t segment, uint16_t offset) {
    uint32_t at = far_linear(segment, offset);
    return static_cast<uint16_t>(host_memory[at] | host_memory[at + 1] << 8);
}
inline void far_poke8(uint16_t segment, uint16_t offset, uint8_t value) {
    host_memory[far_linear(segment, offset)] = value;
}
inline void far_poke16(uint16_t segment, uint16_t offset, uint16_t value) {
    uint32_t at = far_linear(segment, offset);
    host_memory[at] = static_cast<uint8_t>(value);
    host_memory[at + 1] = static_cast<uint8_t>(value >> 8);
}
void far_copy_to(uint16_t segment, uint16_t offset, const void* source, uint16_t count);
void far_copy_from(void* destination, uint16_t segment, uint16_t offset, uint16_t count);
void far_move(uint16_t segment, uint16_t to_offset, uint16_t from_offset, uint16_t count);
void far_fill16(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count);

uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
void irq_disable(void);
void irq_enable(void);
