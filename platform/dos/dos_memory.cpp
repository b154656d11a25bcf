// The two kinds of memory: 64 KB blocks from DOS (48h/49h) and the heap, a
// fixed area between the program's data and its stack.
#include "platform.h"
#include "regs.h"

enum : uint16_t { BLOCK_PARAGRAPHS = 4096 };

uint16_t dos_alloc_block(void) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x48;
    regs.bx = BLOCK_PARAGRAPHS;
    return dos_call(&regs) ? regs.ax : 0;
}

void dos_free_block(uint16_t segment) {
    Regs regs;
    regs_init(&regs);
    regs.ah = 0x49;
    regs.es = segment;
    dos_call(&regs);
}

// Every piece starts with a word holding its size (header included, always
// even). Freed pieces go on a list, first fit; a freed piece at the top of
// the used area gives its room back to the bump pointer, so a piece that is
// freed right away leaves the heap as it was.
extern char __heap_start[], __heap_end[];

struct FreePiece {
    uint16_t size;
    FreePiece* next;
};

static char* heap_top;
static FreePiece* free_list;

void* heap_alloc(uint16_t bytes) {
    if (heap_top == nullptr) {
        heap_top = __heap_start;
    }
    uint16_t size = static_cast<uint16_t>((bytes + 2 + 1) & ~1u);
    if (size < sizeof(FreePiece)) {
        size = sizeof(FreePiece);
    }
    for (FreePiece** link = &free_list; *link != nullptr; link = &(*link)->next) {
        FreePiece* piece = *link;
        if (piece->size >= size) {
            *link = piece->next;
            return reinterpret_cast<uint16_t*>(piece) + 1;
        }
    }
    if (static_cast<uint32_t>(__heap_end - heap_top) < size) {
        return nullptr;
    }
    uint16_t* piece = reinterpret_cast<uint16_t*>(heap_top);
    *piece = size;
    heap_top += size;
    return piece + 1;
}

void heap_free(void* block) {
    if (block == nullptr) {
        return;
    }
    FreePiece* piece = reinterpret_cast<FreePiece*>(static_cast<uint16_t*>(block) - 1);
    if (reinterpret_cast<char*>(piece) + piece->size == heap_top) {
        heap_top = reinterpret_cast<char*>(piece);
        return;
    }
    piece->next = free_list;
    free_list = piece;
}
