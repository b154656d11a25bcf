// Running a program on the simulated PC, and the far memory it sees.
#include <gtest/gtest.h>

#include "host_machine.h"
#include "platform.h"

namespace {

// Runs small programs on the simulated PC and checks the exit code they hand back, then checks the
// far memory such programs address by segment and offset. Memory outlives a single call, so the
// tests begin with a machine reset.
TEST(Machine, ExitCodeComesBackFromDosExitOrFromReturning) {
    host::reset_machine();
    EXPECT_EQ(host::run_program([] { dos_exit(1); }), 1);
    EXPECT_EQ(host::run_program([] { dos_exit(0); }), 0);
    EXPECT_EQ(host::run_program([] {}), 0);
}

TEST(Machine, ResetClearsMemoryOutsideTheMachineAreas) {
    far_poke16(0x2000, 0x10, 0xBEEF);
    host::reset_machine();
    EXPECT_EQ(far_peek16(0x2000, 0x10), 0);
}

TEST(FarMemory, MoveIsSafeForOverlapBothWays) {
    host::reset_machine();
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    far_copy_to(0x3000, 0x100, bytes, 6);
    // The destination lies two bytes above the source; a plain upward copy would read bytes it had
    // already overwritten and repeat 1, 2 to the end.
    far_move(0x3000, 0x102, 0x100, 6);
    uint8_t up[8];
    far_copy_from(up, 0x3000, 0x100, 8);
    EXPECT_EQ(std::vector<uint8_t>(up, up + 8), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 5, 6}));
    far_move(0x3000, 0x100, 0x102, 6);
    uint8_t down[6];
    far_copy_from(down, 0x3000, 0x100, 6);
    EXPECT_EQ(std::vector<uint8_t>(down, down + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(FarMemory, OffsetsWrapInsideTheSegment) {
    host::reset_machine();
    const uint8_t bytes[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    // Only two bytes fit before the end of the segment, so 0xA3 and 0xA4 go to offsets 0 and 1 of
    // the same segment.
    far_copy_to(0xFFFF, 0xFFFE, bytes, 4);
    EXPECT_EQ(far_peek8(0xFFFF, 0xFFFF), 0xA2);
    EXPECT_EQ(far_peek8(0xFFFF, 0x0000), 0xA3);
    far_fill16(0x4000, 0xFFFE, 0x1E20, 2);
    EXPECT_EQ(far_peek16(0x4000, 0xFFFE), 0x1E20);
    EXPECT_EQ(far_peek16(0x4000, 0x0000), 0x1E20);
}

} // namespace
