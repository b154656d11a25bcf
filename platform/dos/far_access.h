// Far memory and ports in real mode. Far memory is reached through FS so
// that DS, ES and SS stay the program's own.
#pragma once

#include <stdint.h>

uint8_t far_peek8(uint16_t segment, uint16_t offset);
uint16_t far_peek16(uint16_t segment, uint16_t offset);
void far_poke8(uint16_t segment, uint16_t offset, uint8_t value);
void far_poke16(uint16_t segment, uint16_t offset, uint16_t value);
void far_copy_to(uint16_t segment, uint16_t offset, const void* source, uint16_t count);
void far_copy_from(void* destination, uint16_t segment, uint16_t offset, uint16_t count);
void far_move(uint16_t segment, uint16_t to_offset, uint16_t from_offset, uint16_t count);
void far_fill16(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count);

uint8_t port_in8(uint16_t port);
void port_out8(uint16_t port, uint8_t value);
void irq_disable(void);
void irq_enable(void);
