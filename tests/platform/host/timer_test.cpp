// Interrupt vectors, interrupt 8, the PIT and the BIOS clock.
#include <gtest/gtest.h>

#include "host_machine.h"
#include "platform.h"

namespace {

// Follows the timer interrupt from the PIT to the BIOS clock: the divisor sets the rate, the
// vector table picks the handler, and the handler counts the tick and acknowledges it. This helper
// selects channel 0 with the low byte first, so its two data writes must keep their order. Time
// passes only through delays and advanced ticks, which makes the counts exact.
void program_channel0(uint16_t divisor) {
    port_out8(0x43, 0x36);
    port_out8(0x40, static_cast<uint8_t>(divisor));
    port_out8(0x40, static_cast<uint8_t>(divisor >> 8));
}

struct TimerTest : ::testing::Test {
    void SetUp() override { host::reset_machine(); }
};

TEST_F(TimerTest, VectorsUseTheRealTableLayout) {
    // A vector takes four bytes at its number times four, offset word first: vector 8 lies at 0x20
    // and 0x1C at 0x70.
    EXPECT_EQ(int_get_vector(8), 0xF000FEA5u);
    EXPECT_EQ(far_peek16(0, 0x20), 0xFEA5);
    EXPECT_EQ(far_peek16(0, 0x22), 0xF000);
    int_set_vector(0x1C, 0x1234ABCD);
    EXPECT_EQ(far_peek16(0, 0x70), 0xABCD);
    EXPECT_EQ(far_peek16(0, 0x72), 0x1234);
    EXPECT_NE(timer_stub_address(), int_get_vector(8));
}

TEST_F(TimerTest, BiosHandlerCountsTicksAndAcknowledges) {
    host::advance_ticks(3);
    EXPECT_EQ(host::bios_tick_count(), 3u);
    EXPECT_EQ(host::bios_timer_calls(), 3u);
    EXPECT_EQ(host::eoi_count(), 3u);
    ASSERT_EQ(host::port_writes().size(), 3u);
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(host::port_writes()[i].port, 0x20);
        EXPECT_EQ(host::port_writes()[i].value, 0x20);
        EXPECT_EQ(host::port_writes()[i].tick, i + 1);
    }
}

TEST_F(TimerTest, BiosClockWrapsAtMidnight) {
    // The count is set to 0x001800AF, the last tick of the day; the next tick makes it 0 and sets
    // the midnight flag at 0x70.
    far_poke16(BDA_SEGMENT, 0x6C, 0x00AF);
    far_poke16(BDA_SEGMENT, 0x6E, 0x0018);
    host::advance_ticks(1);
    EXPECT_EQ(host::bios_tick_count(), 0u);
    EXPECT_EQ(far_peek8(BDA_SEGMENT, 0x70), 1);
}

TEST_F(TimerTest, VectorLeadingNowhereRunsNoHandler) {
    int_set_vector(8, 0x12345678);
    host::advance_ticks(5);
    EXPECT_EQ(host::bios_timer_calls(), 0u);
    EXPECT_EQ(host::bios_tick_count(), 0u);
}

TEST_F(TimerTest, ChannelZeroTakesItsDivisorLowByteFirst) {
    program_channel0(5966);
    EXPECT_EQ(host::pit_divisor(), 5966);
    // The hardware counts a divisor of 0 as 65,536; the raw 0 is what is reported here.
    program_channel0(0);
    EXPECT_EQ(host::pit_divisor(), 0);
}

TEST_F(TimerTest, DelaysFireInterruptsAtThePitRate) {
    struct Case {
        uint16_t divisor;
        uint16_t delay_ms;
        int delays;
        uint32_t ticks;
    };
    // Only whole ticks fire: 199.997 gives 199. Ten delays of 18.2 ticks give 182 and not 180,
    // because the remainder is kept.
    const Case cases[] = {
        {5966, 1000, 1, 199},                   // 1,193,181 / 5966 = 199.997 Hz
        {5966, 3000, 1, 599}, {0, 1000, 1, 18}, // 18.2 Hz
        {0, 1000, 10, 182},                     // fractions carry from delay to delay
        {0, 1, 1000, 18},
    };
    for (const Case& c : cases) {
        // The reset also keeps one case's ticks out of the next case's count.
        host::reset_machine();
        program_channel0(c.divisor);
        for (int i = 0; i < c.delays; ++i) {
            delay_ms(c.delay_ms);
        }
        EXPECT_EQ(host::bios_tick_count(), c.ticks) << c.divisor << " " << c.delays;
    }
}

TEST_F(TimerTest, DisabledInterruptsWaitUntilEnabled) {
    irq_disable();
    delay_ms(1000);
    EXPECT_EQ(host::bios_tick_count(), 0u);
    irq_enable();
    // The ticks held back are all delivered on enabling, not merged into one.
    EXPECT_EQ(host::bios_tick_count(), 18u);
}

} // namespace
