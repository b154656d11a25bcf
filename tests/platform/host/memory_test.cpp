// DOS memory blocks and the program's heap.
#include "dos_fixture.h"

#include <cstring>
#include <vector>

namespace {

// Exercises two separate allocators: DOS blocks, handed out as segment numbers with 0 for a
// refusal, and the program's heap, handed out as pointers with null for a refusal. The tests take
// blocks until a limit is met, free some and ask again, to show that the space returns. Misuse of
// the heap is expected to end the process, so it is tried in death tests.
class MemoryTest : public DosTest {};

struct BlockCase {
    int available;
    uint16_t first, second, third;
};

TEST_F(MemoryTest, BlocksUpToTheNumberGranted) {
    const BlockCase cases[] = {
        {0, 0, 0, 0},
        {1, 0x2000, 0, 0},
        {2, 0x2000, 0x3000, 0},
    };
    for (const BlockCase& c : cases) {
        // Blocks granted in the previous case are still taken, so each case needs a reset before
        // its own limit is set.
        host_dos_reset();
        host::set_blocks_available(c.available);
        EXPECT_EQ(dos_alloc_block(), c.first) << c.available;
        EXPECT_EQ(dos_alloc_block(), c.second) << c.available;
        EXPECT_EQ(dos_alloc_block(), c.third) << c.available;
    }
}

TEST_F(MemoryTest, FreedBlockIsGrantedAgain) {
    EXPECT_EQ(dos_alloc_block(), 0x2000);
    EXPECT_EQ(dos_alloc_block(), 0x3000);
    dos_free_block(0x2000);
    EXPECT_EQ(dos_alloc_block(), 0x2000);
    // With both segments in use again a third request fails, so the freed block was granted once
    // and not twice.
    EXPECT_EQ(dos_alloc_block(), 0);
}

TEST_F(MemoryTest, HeapBlocksAreDistinctAndReused) {
    char* a = static_cast<char*>(heap_alloc(4000));
    char* b = static_cast<char*>(heap_alloc(100));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::memset(a, 'a', 4000);
    std::memset(b, 'b', 100);
    // Either block may lie lower in the arena; what counts is that the two ranges do not overlap.
    EXPECT_TRUE(b >= a + 4000 || b + 100 <= a);
    heap_free(a);
    char* c = static_cast<char*>(heap_alloc(68));
    EXPECT_EQ(c, a); // first fit
    EXPECT_EQ(b[99], 'b');
    heap_free(b);
    heap_free(c);
    heap_free(nullptr);
}

TEST_F(MemoryTest, HeapIsExhaustedAndRecovers) {
    std::vector<void*> blocks;
    while (void* block = heap_alloc(1000)) {
        blocks.push_back(block);
    }
    // The bounds leave room for the allocator's own overhead: between 30,000 and 32,000 requested
    // bytes must fit.
    EXPECT_GE(blocks.size(), 30u);
    EXPECT_LE(blocks.size(), 32u);
    for (void* block : blocks) {
        heap_free(block);
    }
    // Freed neighbours merge: the whole arena is one block again.
    void* big = heap_alloc(30000);
    EXPECT_NE(big, nullptr);
    heap_free(big);
}

TEST_F(MemoryTest, HeapLimit) {
    host::set_heap_limit(0);
    EXPECT_EQ(heap_alloc(1), nullptr);
    host::set_heap_limit(100);
    void* a = heap_alloc(60);
    EXPECT_NE(a, nullptr);
    // The limit counts requested bytes: 60 + 41 is one over 100, while 60 + 40 meets it exactly.
    EXPECT_EQ(heap_alloc(41), nullptr);
    void* b = heap_alloc(40);
    EXPECT_NE(b, nullptr);
    heap_free(a);
    EXPECT_NE(heap_alloc(60), nullptr);
}

TEST_F(MemoryTest, HeapOverrunIsCaught) {
#if defined(__SANITIZE_ADDRESS__)
    char* block = static_cast<char*>(heap_alloc(10));
    // The death test's statement runs in a child process, so the stray write leaves this process's
    // heap intact for the free that follows.
    EXPECT_DEATH(block[10] = 1, "heap|poison|overflow");
    heap_free(block);
    EXPECT_DEATH(block[0] = 1, "use-after-poison|poison");
#else
    GTEST_SKIP() << "needs AddressSanitizer";
#endif
}

TEST_F(MemoryTest, DoubleFreeIsCaught) {
    void* block = heap_alloc(10);
    heap_free(block);
    EXPECT_DEATH(heap_free(block), "freed twice");
}

} // namespace
