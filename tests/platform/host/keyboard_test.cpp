// The BIOS keyboard buffer, BIOS read key and DOS direct console input.
#include <gtest/gtest.h>

#include <deque>

#include "host_machine.h"
#include "platform.h"

namespace {

// Checks how typed keys travel from two sources to the program: a ring in BIOS memory filled by
// type_ahead, and a key source that the fixture backs with a deque. The reads take from the ring
// first and turn to the source when it is empty, calling the wait hook before it. Both callbacks
// log to one event list, so the tests can check that order as well as the keys.
struct KeyboardTest : ::testing::Test {
    std::deque<uint16_t> keys;
    int source_calls = 0;
    std::vector<std::string> events;

    void SetUp() override {
        host::reset_machine();
        host::set_key_source([this](uint16_t& key) {
            ++source_calls;
            events.push_back("source");
            if (keys.empty()) {
                return false;
            }
            key = keys.front();
            keys.pop_front();
            return true;
        });
        host::set_wait_hook([this] { events.push_back("wait"); });
    }
};

// Each round moves the ring's start on by 15 slots, so the second round starts in the last slot
// and the third in the one before it, and both run over the end.
TEST_F(KeyboardTest, TypedAheadKeysComeOutInOrderAcrossTheBufferWrap) {
    // 15 keys fill the 16-slot ring; a 16th is dropped as the BIOS drops it.
    for (uint16_t round = 0; round < 3; ++round) {
        for (uint16_t i = 0; i < 16; ++i) {
            host::type_ahead(static_cast<uint16_t>(0x1E00 + round * 16 + i));
        }
        for (uint16_t i = 0; i < 15; ++i) {
            EXPECT_EQ(bios_read_key(), 0x1E00 + round * 16 + i);
        }
    }
    EXPECT_EQ(source_calls, 0);
    EXPECT_EQ(far_peek16(BDA_SEGMENT, BDA_KEYBOARD_HEAD),
              far_peek16(BDA_SEGMENT, BDA_KEYBOARD_TAIL));
}

TEST_F(KeyboardTest, CopyingTailToHeadDiscardsTypedAheadKeys) {
    host::type_ahead(0x011B);
    host::type_ahead(0x1E61);
    // Head equal to tail is what marks the ring empty, so this one store drops both keys and the
    // next read has to wait for the source.
    far_poke16(BDA_SEGMENT, BDA_KEYBOARD_HEAD, far_peek16(BDA_SEGMENT, BDA_KEYBOARD_TAIL));
    keys = {0x1C0D};
    EXPECT_EQ(bios_read_key(), 0x1C0D);
    EXPECT_EQ(events, (std::vector<std::string>{"wait", "source"}));
}

TEST_F(KeyboardTest, KeysLandInTheBiosBufferInItsRealLayout) {
    host::type_ahead(0x4800);
    EXPECT_EQ(far_peek16(BDA_SEGMENT, BDA_KEYBOARD_HEAD), 0x001E);
    EXPECT_EQ(far_peek16(BDA_SEGMENT, BDA_KEYBOARD_TAIL), 0x0020);
    EXPECT_EQ(far_peek16(BDA_SEGMENT, 0x001E), 0x4800);
}

TEST_F(KeyboardTest, DirectConsoleInputSplitsExtendedKeys) {
    struct Case {
        uint16_t key;
        std::vector<uint8_t> characters;
    };
    // A low byte of 0xE0 counts as extended only with a scan code beside it: 0x48E0 gives 0 and
    // then 0x48, while 0x00E0 gives 0xE0 itself.
    const Case cases[] = {
        {0x4800, {0x00, 0x48}}, // Up
        {0x48E0, {0x00, 0x48}}, // grey Up of an enhanced keyboard
        {0x00E0, {0xE0}},       // character 224 typed on the numeric pad
        {0x2E03, {0x03}},       // Ctrl-C is a character, not a break
        {0x1C0D, {0x0D}},
    };
    for (const Case& c : cases) {
        keys = {c.key};
        std::vector<uint8_t> read;
        for (size_t i = 0; i < c.characters.size(); ++i) {
            read.push_back(dos_read_char());
        }
        EXPECT_EQ(read, c.characters) << std::hex << c.key;
        EXPECT_TRUE(keys.empty());
    }
}

TEST_F(KeyboardTest, HeldScanCodeIsNotInTheBiosBuffer) {
    keys = {0x3B00}; // F1
    EXPECT_EQ(dos_read_char(), 0);
    EXPECT_EQ(far_peek16(BDA_SEGMENT, BDA_KEYBOARD_HEAD),
              far_peek16(BDA_SEGMENT, BDA_KEYBOARD_TAIL));
    host::type_ahead(0x1E61);
    far_poke16(BDA_SEGMENT, BDA_KEYBOARD_HEAD, far_peek16(BDA_SEGMENT, BDA_KEYBOARD_TAIL));
    // The second half of F1 is held apart from the ring, so emptying the ring does not lose it and
    // the source is not asked again.
    EXPECT_EQ(dos_read_char(), 0x3B);
    EXPECT_EQ(source_calls, 1);
}

TEST_F(KeyboardTest, RunningOutOfKeysStopsTheProgramWithCodeThree) {
    keys = {0x1C0D};
    // Static, so that the lambda can count without a capture; it is zeroed separately because the
    // initialisation happens only once per process.
    static int keys_read;
    keys_read = 0;
    int code = host::run_program([] {
        for (;;) {
            bios_read_key();
            ++keys_read;
        }
    });
    EXPECT_EQ(code, 3);
    EXPECT_EQ(keys_read, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"wait", "source", "wait", "source"}));
}

} // namespace
