// String and memory routines: the C library's on the host; in real mode the
// DOS platform supplies the same five (and the compiler may call them). And
// the little-endian words of the formats the installer reads (the MZ header,
// the archive's entry headers).
#pragma once

#include <stddef.h>
#include <stdint.h>

#if __STDC_HOSTED__
#include <string.h>
#else
extern "C" {
void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
void* memset(void* destination, int value, size_t count);
int memcmp(const void* left, const void* right, size_t count);
size_t strlen(const char* text);
}
#endif

inline uint16_t read_le16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

inline uint32_t read_le32(const uint8_t* at) {
    return static_cast<uint32_t>(read_le16(at)) | static_cast<uint32_t>(read_le16(at + 2)) << 16;
}
