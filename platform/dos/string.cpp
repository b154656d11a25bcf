// The C library routines the core and the compiler call: byte loops over
// the string instructions, small rather than fast.
#include "platform.h"

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    uint32_t to = reinterpret_cast<uint32_t>(destination);
    uint32_t from = reinterpret_cast<uint32_t>(source);
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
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
    asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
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
