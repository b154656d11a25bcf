// The words of a pattern row by their named fields.
#include <gtest/gtest.h>

#include "music/song_words.h"

namespace {

using namespace song_words;

// The note is in bits 9 to 15, the command in 6 to 8, the parameter in 0 to 5: 37, 2, 6 gives
// 0x4A00 + 0x80 + 6 = 0x4A86. The largest values, 127, 7 and 63, show that no field spills into
// its neighbour.
TEST(SongWords, AnEventWordHoldsNoteCommandAndParameterInTheirBits) {
    const struct {
        uint16_t note, command, parameter, word;
    } cases[] = {
        {0, 0, 0, 0x0000}, {1, 0, 0, 0x0200},  {127, 0, 0, 0xFE00}, {0, 1, 0, 0x0040},
        {0, 7, 0, 0x01C0}, {0, 0, 63, 0x003F}, {37, 2, 6, 0x4A86},  {6, 3, 17, 0x0CD1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(event_word(c.note, c.command, c.parameter), c.word) << c.word;
        EXPECT_EQ(event_note(c.word), c.note) << c.word;
        EXPECT_EQ(event_command(c.word), c.command) << c.word;
        EXPECT_EQ(event_parameter(c.word), c.parameter) << c.word;
    }
}

// Channel 0 has the highest bit of each byte, and each event bit is the key-off bit shifted down
// by 8.
TEST(SongWords, TheMaskKeysOffInItsHighByteAndNamesEventsInItsLowOne) {
    const struct {
        uint16_t channel, key_off, event;
    } cases[] = {{0, 0x8000, 0x0080}, {1, 0x4000, 0x0040}, {7, 0x0100, 0x0001}};
    for (const auto& c : cases) {
        EXPECT_EQ(key_off_bit(c.channel), c.key_off) << c.channel;
        EXPECT_EQ(event_bit(c.channel), c.event) << c.channel;
    }
}

} // namespace
