// Port records, the FM chip's ports and the speaker.
#include <gtest/gtest.h>

#include "host_machine.h"
#include "platform.h"

namespace {

// Drives the simulated ports and checks what the machine makes of them: a record of writes with
// their times, the FM chip's registers, and beeps put together from timer and speaker writes. Time
// moves only when a test advances ticks or delays, so expected times are exact. The BIOS clock's
// interrupt writes to a port too, and its writes turn up among the test's own.
struct PortsTest : ::testing::Test {
    void SetUp() override { host::reset_machine(); }
};

TEST_F(PortsTest, WritesAreRecordedWithTheTickCount) {
    port_out8(0x388, 0x01);
    host::advance_ticks(2);
    port_out8(0x389, 0x20);
    const std::vector<host::PortWrite>& writes = host::port_writes();
    ASSERT_EQ(writes.size(), 4u); // two acknowledgements by the BIOS clock between
    EXPECT_EQ(writes[0].port, 0x388);
    EXPECT_EQ(writes[0].value, 0x01);
    EXPECT_EQ(writes[0].tick, 0u);
    EXPECT_EQ(writes[3].port, 0x389);
    EXPECT_EQ(writes[3].value, 0x20);
    EXPECT_EQ(writes[3].tick, 2u);
    // The write to 0x388 selects the register and the one to 0x389 fills it, so the value is found
    // under 0x01.
    EXPECT_EQ(host::fm_register(0x01), 0x20);
}

TEST_F(PortsTest, WithoutARecordTheListenerAloneSeesWritesWithTheirTime) {
    std::vector<std::pair<uint16_t, uint64_t>> heard;
    host::set_port_recording(false);
    host::set_port_listener(
        [&](uint16_t port, uint8_t, uint64_t clock) { heard.emplace_back(port, clock); });
    port_out8(0x388, 0x01);
    host::advance_ticks(1); // 65,536 clocks at the power-on rate
    port_out8(0x389, 0x20);
    // The listener holds a reference to the local vector, so it is taken off before the test
    // returns.
    host::set_port_listener(nullptr);
    host::set_port_recording(true);
    EXPECT_TRUE(host::port_writes().empty());
    using Heard = std::pair<uint16_t, uint64_t>;
    // The middle entry is the BIOS handler's acknowledgement of the tick, heard at the same clock
    // as the write after it.
    EXPECT_EQ(heard, (std::vector<Heard>{{0x388, 0}, {0x20, 65536}, {0x389, 65536}}));
    EXPECT_EQ(host::fm_register(0x01), 0x20); // the chip took the write all the same
}

TEST_F(PortsTest, FmStatusShowsWhetherTheChipIsThere) {
    EXPECT_EQ(port_in8(0x388), 0x06);
    host::set_fm_present(false);
    EXPECT_EQ(port_in8(0x388), 0xFF);
}

TEST_F(PortsTest, SpeakerToneProgramsChannelTwoAndIsRecordedAsABeep) {
    speaker_on(2000);
    delay_ms(250);
    speaker_off();
    speaker_on(1000);
    delay_ms(250);
    speaker_off();
    ASSERT_EQ(host::beeps().size(), 2u);
    EXPECT_EQ(host::beeps()[0].frequency_hz, 2000);
    EXPECT_EQ(host::beeps()[0].duration_ms, 250u);
    EXPECT_EQ(host::beeps()[1].frequency_hz, 1000);
    const std::vector<host::PortWrite>& writes = host::port_writes();
    // Only a minimum is asked for, since the later tone and the timer's acknowledgements add
    // writes behind the first four.
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[0].port, 0x43);
    EXPECT_EQ(writes[0].value, 0xB6);
    EXPECT_EQ(writes[1].port, 0x42);
    // The divisor 596 is 0x0254, sent as 0x54 and then 0x02.
    EXPECT_EQ(writes[1].value, 596 & 0xFF); // 1,193,181 / 2000
    EXPECT_EQ(writes[2].value, 596 >> 8);
    EXPECT_EQ(writes[3].port, 0x61);
    EXPECT_EQ(writes[3].value & 3, 3);
    // Bits 0 and 1 gate the timer channel and the speaker; both must be clear once the tone is
    // off.
    EXPECT_EQ(port_in8(0x61) & 3, 0);
    EXPECT_EQ(host::bios_tick_count(), 9u); // 500 ms of the standard 18.2 Hz clock
}

TEST_F(PortsTest, ToneSetByPortsReportsTheDivisorsFrequency) {
    port_out8(0x43, 0xB6);
    port_out8(0x42, 0xA9); // 1193 = 0x04A9: 1000.15 Hz
    port_out8(0x42, 0x04);
    // Setting the two low bits starts the beep and clearing them ends it, so its length is the
    // delay between these writes.
    port_out8(0x61, 0x03);
    delay_ms(100);
    port_out8(0x61, 0x00);
    ASSERT_EQ(host::beeps().size(), 1u);
    EXPECT_EQ(host::beeps()[0].frequency_hz, 1000);
    EXPECT_EQ(host::beeps()[0].duration_ms, 100u);
}

} // namespace
