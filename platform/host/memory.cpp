// Conventional memory of the simulated PC and the far block operations over
// it. Offsets wrap inside their segment as they do for a real-mode string
// instruction, so no access leaves the 1 MB + 64 KB array.
#include <string.h>
#include <sys/mman.h>

#include "far_access.h"
#include "host_internal.h"

#include <vector>

enum : size_t { PAGE_BYTES = 4096 };

alignas(PAGE_BYTES) uint8_t host_memory[0x100000 + 0x10000];

// The pages handed back to the kernel, which gives zeros at their next
// touch: a run faults in only the memory it uses (a small install uses a
// tenth of the megabyte), where a memset would fault in every page.
void zero_pages(void* start, size_t bytes) {
    if (madvise(start, bytes, MADV_DONTNEED) != 0) {
        memset(start, 0, bytes);
    }
}

void zero_host_memory() {
    static_assert(sizeof host_memory % PAGE_BYTES == 0);
    zero_pages(host_memory, sizeof host_memory);
}

static bool wraps(uint16_t offset, uint16_t count) {
    return static_cast<uint32_t>(offset) + count > 0x10000;
}

void far_copy_to(uint16_t segment, uint16_t offset, const void* source, uint16_t count) {
    const uint8_t* from = static_cast<const uint8_t*>(source);
    if (!wraps(offset, count)) {
        memcpy(&host_memory[far_linear(segment, offset)], from, count);
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        host_memory[far_linear(segment, static_cast<uint16_t>(offset + i))] = from[i];
    }
}

void far_copy_from(void* destination, uint16_t segment, uint16_t offset, uint16_t count) {
    uint8_t* to = static_cast<uint8_t*>(destination);
    if (!wraps(offset, count)) {
        memcpy(to, &host_memory[far_linear(segment, offset)], count);
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        to[i] = host_memory[far_linear(segment, static_cast<uint16_t>(offset + i))];
    }
}

void far_move(uint16_t segment, uint16_t to_offset, uint16_t from_offset, uint16_t count) {
    if (!wraps(to_offset, count) && !wraps(from_offset, count)) {
        memmove(&host_memory[far_linear(segment, to_offset)],
                &host_memory[far_linear(segment, from_offset)], count);
        return;
    }
    std::vector<uint8_t> bytes(count);
    far_copy_from(bytes.data(), segment, from_offset, count);
    far_copy_to(segment, to_offset, bytes.data(), count);
}

void far_fill16(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count) {
    if (static_cast<uint32_t>(offset) + 2u * count <= 0x10000) {
        // A screen cleared at every box: one pass the compiler widens.
        const uint8_t cell[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        uint8_t* at = &host_memory[far_linear(segment, offset)];
        for (size_t i = 0; i < count; ++i) {
            memcpy(at + 2 * i, cell, 2);
        }
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        far_poke16(segment, static_cast<uint16_t>(offset + 2 * i), value);
    }
}
