// Memory: DOS's 64 KB blocks in the simulated conventional memory, and the
// program's near heap, a first-fit allocator over a fixed arena the size of
// the DOS program's.
//
// Under AddressSanitizer everything in the arena but the bytes of live
// allocations is poisoned, so an overrun past a heap block or a use after
// heap_free is reported as it would be for malloc.
#include "dos_internal.h"
#include "host_internal.h"
#include "host_machine.h"
#include "platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SANITIZE_ADDRESS__)
#define OSTRIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTRIN_ASAN 1
#endif
#endif
#ifdef OSTRIN_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define POISON(address, size) ((void)(address), (void)(size))
#define UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace hostdos {

// ------------------------------------------------------------ blocks
// Above a notional 128 KB program area and below video memory at A000h.
enum : uint16_t { FIRST_BLOCK_SEGMENT = 0x2000, BLOCK_PARAGRAPHS = 0x1000 };
enum { MAX_BLOCKS = 8, DEFAULT_BLOCKS = 2 };

static int blocks_available = DEFAULT_BLOCKS;
static bool block_used[MAX_BLOCKS];

// ------------------------------------------------------------ heap
enum : uint32_t { ARENA_BYTES = 32768, HEADER_BYTES = 8, GRAIN = 8, NO_LIMIT = UINT32_MAX };
enum : uint16_t { FREE_MARK = 0xF4EE, USED_MARK = 0x05ED };

struct Header {
    uint32_t capacity;  // payload bytes behind the header, a multiple of GRAIN
    uint16_t requested; // bytes the caller asked for (used blocks)
    uint16_t mark;      // FREE_MARK or USED_MARK
};
static_assert(sizeof(Header) == HEADER_BYTES);

// Whole pages, zeroed without touching them (zero_pages).
alignas(4096) static uint8_t arena[ARENA_BYTES];
static uint32_t heap_limit = NO_LIMIT;
static uint32_t heap_in_use; // requested bytes of live blocks

static Header load(uint32_t at) {
    Header header;
    UNPOISON(arena + at, HEADER_BYTES);
    memcpy(&header, arena + at, HEADER_BYTES);
    POISON(arena + at, HEADER_BYTES);
    return header;
}

static void store(uint32_t at, const Header& header) {
    UNPOISON(arena + at, HEADER_BYTES);
    memcpy(arena + at, &header, HEADER_BYTES);
    POISON(arena + at, HEADER_BYTES);
}

static void reset_heap() {
    static_assert(ARENA_BYTES % 4096 == 0);
    UNPOISON(arena, ARENA_BYTES);
    zero_pages(arena, ARENA_BYTES);
    POISON(arena, ARENA_BYTES);
    store(0, Header{ARENA_BYTES - HEADER_BYTES, 0, FREE_MARK});
    heap_in_use = 0;
    heap_limit = NO_LIMIT;
}

// The arena is ready before the first test or reset_machine.
[[maybe_unused]] static const bool heap_started = (reset_heap(), true);

static void merge_free_neighbours() {
    uint32_t at = 0;
    while (at < ARENA_BYTES) {
        Header header = load(at);
        uint32_t next = at + HEADER_BYTES + header.capacity;
        if (header.mark == FREE_MARK && next < ARENA_BYTES) {
            Header following = load(next);
            if (following.mark == FREE_MARK) {
                header.capacity += HEADER_BYTES + following.capacity;
                store(at, header);
                continue;
            }
        }
        at = next;
    }
}

[[noreturn]] static void heap_fault(const char* what, const void* block) {
    fprintf(stderr, "heap_free: %s %p\n", what, block);
    abort();
}

void reset_memory() {
    blocks_available = DEFAULT_BLOCKS;
    memset(block_used, 0, sizeof block_used);
    reset_heap();
}

} // namespace hostdos

using namespace hostdos;

void host::set_blocks_available(int count) {
    blocks_available = count < 0 ? 0 : (count > MAX_BLOCKS ? MAX_BLOCKS : count);
}

void host::set_heap_limit(uint32_t bytes) {
    heap_limit = bytes;
}

uint16_t dos_alloc_block(void) {
    for (int i = 0; i < blocks_available; ++i) {
        if (!block_used[i]) {
            block_used[i] = true;
            return finish(static_cast<uint16_t>(FIRST_BLOCK_SEGMENT + i * BLOCK_PARAGRAPHS));
        }
    }
    return finish(static_cast<uint16_t>(0));
}

void dos_free_block(uint16_t segment) {
    int index = (segment - FIRST_BLOCK_SEGMENT) / BLOCK_PARAGRAPHS;
    if (segment >= FIRST_BLOCK_SEGMENT && (segment - FIRST_BLOCK_SEGMENT) % BLOCK_PARAGRAPHS == 0 &&
        index < MAX_BLOCKS) {
        block_used[index] = false;
    }
    finish_call();
}

void* heap_alloc(uint16_t bytes) {
    if (bytes == 0 || heap_in_use + bytes > heap_limit) {
        return nullptr;
    }
    uint32_t need = (bytes + GRAIN - 1) / GRAIN * GRAIN;
    for (uint32_t at = 0; at < ARENA_BYTES;) {
        Header header = load(at);
        if (header.mark == FREE_MARK && header.capacity >= need) {
            uint32_t rest = header.capacity - need;
            if (rest >= HEADER_BYTES + GRAIN) {
                store(at + HEADER_BYTES + need, Header{rest - HEADER_BYTES, 0, FREE_MARK});
                header.capacity = need;
            }
            store(at, Header{header.capacity, bytes, USED_MARK});
            heap_in_use += bytes;
            UNPOISON(arena + at + HEADER_BYTES, bytes);
            return arena + at + HEADER_BYTES;
        }
        at += HEADER_BYTES + header.capacity;
    }
    return nullptr;
}

void heap_free(void* block) {
    if (block == nullptr) {
        return;
    }
    uint8_t* payload = static_cast<uint8_t*>(block);
    if (payload < arena + HEADER_BYTES || payload >= arena + ARENA_BYTES) {
        heap_fault("not a heap block", block);
    }
    uint32_t wanted = static_cast<uint32_t>(payload - arena) - HEADER_BYTES;
    uint32_t at = 0;
    while (at < wanted) {
        at += HEADER_BYTES + load(at).capacity;
    }
    Header header = load(at);
    if (at != wanted || header.mark != USED_MARK) {
        heap_fault(at != wanted ? "not a heap block" : "block freed twice", block);
    }
    heap_in_use -= header.requested;
    POISON(payload, header.capacity);
    store(at, Header{header.capacity, 0, FREE_MARK});
    merge_free_neighbours();
}
