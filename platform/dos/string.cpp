// The C library routines the core and the compiler call, over the string
// instructions: memcpy and memset move double words and the last 0-3 bytes
// singly (every repetition costs the same, whatever its width), the rest are
// byte loops, small rather than fast.
#include "platform.h"

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    uint32_t to = reinterpret_cast<uint32_t>(destination);
    uint32_t from = reinterpret_cast<uint32_t>(source);
    size_t dwords = count >> 2;
    asm volatile("rep movsl\n\tmovl %3, %%ecx\n\trep movsb"
                 : "+D"(to), "+S"(from), "+c"(dwords)
                 : "r"(count & 3)
                 : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    uint32_t to = reinterpret_cast<uint32_t>(destination);
    uint32_t from = reinterpret_cast<uint32_t>(source);
    if (to <= from || to >= from + count) {
        return memcpy(destination, source, count);
    }
    to += count - 1;
    from += count - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    uint32_t to = reinterpret_cast<uint32_t>(destination);
    uint32_t fill = static_cast<uint8_t>(value) * 0x01010101u;
    size_t dwords = count >> 2;
    asm volatile("rep stosl\n\tmovl %2, %%ecx\n\trep stosb"
                 : "+D"(to), "+c"(dwords)
                 : "r"(count & 3), "a"(fill)
                 : "memory");
    return destination;
}

int memcmp(const void* left, const void* right, size_t count) {
    const uint8_t* a = static_cast<const uint8_t*>(left);
    const uint8_t* b = static_cast<const uint8_t*>(right);
    for (; count != 0; --count, ++a, ++b) {
        if (*a != *b) {
            return *a - *b;
        }
    }
    return 0;
}

size_t strlen(const char* text) {
    const char* end = text;
    while (*end != '\0') {
        ++end;
    }
    return static_cast<size_t>(end - text);
}

// A pure virtual call cannot happen in this program; end it if it does.
void __cxa_pure_virtual(void) {
    dos_exit(1);
}

} // extern "C"
