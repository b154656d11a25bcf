// Block moves to and from other segments: ES is switched for the string
// instruction and put back, since compiled code relies on ES = DS. Where ES
// is pushed the segment comes in a register: a stack operand would be read
// after the push has moved the stack (inlined, the compiler may pick one).
#include "platform.h"

// Double words, then the last 0-3 bytes.
void far_copy_to(uint16_t segment, uint16_t offset, const void* source, uint16_t count) {
    uint32_t to = offset, from = reinterpret_cast<uint32_t>(source), n = count >> 2;
    asm volatile("pushw %%es\n\tmovw %3, %%es\n\trep movsl\n\tmovl %4, %%ecx\n\t"
                 "rep movsb\n\tpopw %%es"
                 : "+D"(to), "+S"(from), "+c"(n)
                 : "r"(segment), "r"(static_cast<uint32_t>(count & 3))
                 : "memory");
}

void far_copy_from(void* destination, uint16_t segment, uint16_t offset, uint16_t count) {
    uint32_t to = reinterpret_cast<uint32_t>(destination), from = offset, n = count;
    asm volatile("movw %3, %%fs\n\trep movsb %%fs:(%%esi), %%es:(%%edi)"
                 : "+D"(to), "+S"(from), "+c"(n)
                 : "rm"(segment)
                 : "memory");
}

void far_move(uint16_t segment, uint16_t to_offset, uint16_t from_offset, uint16_t count) {
    uint32_t to = to_offset, from = from_offset, n = count;
    if (to > from) { // overlapping upwards: copy from the end
        to += n - 1;
        from += n - 1;
        asm volatile("std" ::: "memory");
    }
    asm volatile("pushw %%es\n\tmovw %3, %%es\n\tmovw %3, %%fs\n\t"
                 "rep movsb %%fs:(%%esi), %%es:(%%edi)\n\tpopw %%es\n\tcld"
                 : "+D"(to), "+S"(from), "+c"(n)
                 : "r"(segment)
                 : "memory");
}

void far_fill16(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) {
    uint32_t to = offset, n = count;
    asm volatile("pushw %%es\n\tmovw %3, %%es\n\trep stosw\n\tpopw %%es"
                 : "+D"(to), "+c"(n)
                 : "a"(value), "r"(segment)
                 : "memory");
}
