// The built-in song has the shape the player and the installer rely on.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "song_walk.h"

namespace {

// Reads the copy taken before any test ran, because the player tests load other songs into
// fm_block.
const SongImage& song() {
    return BUILTIN_BLOCK.song;
}

// Modulator operator offset of each channel; the carrier sits 3 higher. Offsets come in groups of
// three that start 8 apart, so channel 3 has modulator 0x08 and carrier 0x0B.
constexpr uint16_t MODULATOR[FM_CHANNELS] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11};
// Byte offsets of the patterns in the song, each starting where the one before ends: 304 + 236 =
// 540 and 540 + 236 = 776.
constexpr uint16_t THEME = 304, BRIDGE = 540, CODA = 776;

TEST(SongShape, InstrumentBlocksOfThePlayedChannelsWriteTheirOwnOperators) {
    for (uint16_t ch = 0; ch < 3; ++ch) {
        uint16_t m = MODULATOR[ch], c = m + 3;
        // Five modulator registers, the same five for the carrier, then the channel's own
        // register. Only the high byte of each word is compared, so the instruments' values may
        // change without breaking this test.
        const uint16_t expected[INSTRUMENT_BLOCK_WORDS] = {
            uint16_t(0x20 + m), uint16_t(0x40 + m), uint16_t(0x60 + m), uint16_t(0x80 + m),
            uint16_t(0xE0 + m), uint16_t(0x20 + c), uint16_t(0x40 + c), uint16_t(0x60 + c),
            uint16_t(0x80 + c), uint16_t(0xE0 + c), uint16_t(0xC0 + ch)};
        for (uint16_t w = 0; w < INSTRUMENT_BLOCK_WORDS; ++w) {
            EXPECT_EQ(song().words[ch * INSTRUMENT_BLOCK_WORDS + w] >> 8, expected[w])
                << "channel " << ch << " word " << w;
        }
    }
}

TEST(SongShape, FillerBlocksWriteZeroToSilentRegisters) {
    for (uint16_t ch = 3; ch < FM_CHANNELS; ++ch) {
        uint16_t m = MODULATOR[ch];
        for (uint16_t w = 0; w < INSTRUMENT_BLOCK_WORDS; ++w) {
            // Each word has the value 0 in its low byte; only the register differs. For channel 5
            // (modulator 0x0A) the level word is 0x4D00, word 10 is 0x0500 and the others are
            // 0x0A00. The level word must still name the real carrier register, because the player
            // derives the channel's loudness and its level writes from it.
            uint16_t expected = w == LEVEL_WORD ? (0x40 + m + 3) << 8 : w == 10 ? ch << 8 : m << 8;
            EXPECT_EQ(song().words[ch * INSTRUMENT_BLOCK_WORDS + w], expected)
                << "channel " << ch << " word " << w;
        }
    }
}

TEST(SongShape, OrderListPlaysSixPositionsAndFillsTheRestWithTheTheme) {
    std::vector<uint16_t> expected = {THEME, THEME, BRIDGE, BRIDGE, THEME, CODA};
    // The coda at position 5 jumps back to position 0 in its last row, so normal play does not run
    // on into the padding.
    expected.resize(ORDER_LENGTH, THEME);
    std::vector<uint16_t> order(song().words + ORDER_LIST_OFFSET / 2,
                                song().words + ORDER_LIST_OFFSET / 2 + ORDER_LENGTH);
    EXPECT_EQ(order, expected);
}

TEST(SongShape, ThreePatternsOf64RowsFillTheSong) {
    // A row takes one mask word and one word per event. 236 bytes are 118 words, 64 masks and 54
    // events; the coda's 246 bytes hold 59 events.
    EXPECT_EQ(walk_pattern(song(), THEME).bytes, 236);
    EXPECT_EQ(walk_pattern(song(), BRIDGE).bytes, 236);
    EXPECT_EQ(walk_pattern(song(), CODA).bytes, 246);
    EXPECT_EQ(CODA + 246, SONG_BYTES);
}

TEST(SongShape, OnlyChannels0To2PlayAndEveryNoteIsKeyedOffInItsRow) {
    std::set<uint16_t> notes;
    for (uint16_t offset : {THEME, BRIDGE, CODA}) {
        PatternWalk walk = walk_pattern(song(), offset);
        for (uint16_t r = 0; r < PATTERN_ROWS; ++r) {
            const SongRow& row = walk.rows[r];
            // 0x1F1F covers the key-off and event bits of channels 3 to 7.
            EXPECT_EQ(row.mask & 0x1F1F, 0) << offset << " row " << r;
            for (uint16_t ch = 0; ch < 3; ++ch) {
                // An event with note 0 carries only a command and must not key off. The comparison
                // works both ways, so a key-off without a new note fails too.
                bool note = has_event(row, ch) && note_of(row.events[ch]) != 0;
                EXPECT_EQ(has_key_off(row, ch), note) << offset << " row " << r << " ch " << ch;
                if (note) {
                    notes.insert(note_of(row.events[ch]));
                }
            }
        }
    }
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(*notes.begin(), 6);
    EXPECT_EQ(*notes.rbegin(), 37);
}

// (pattern, row, channel, command, parameter) of every level, speed and
// jump command that is not part of a plain note.
TEST(SongShape, LoudnessSpeedAndJumpCommandsSitWhereTheLoopNeedsThem) {
    using Command = std::tuple<uint16_t, uint16_t, uint16_t, uint16_t, uint16_t>;
    std::set<Command> found;
    for (uint16_t offset : {THEME, BRIDGE, CODA}) {
        PatternWalk walk = walk_pattern(song(), offset);
        for (uint16_t r = 0; r < PATTERN_ROWS; ++r) {
            for (uint16_t ch = 0; ch < FM_CHANNELS; ++ch) {
                uint16_t event = walk.rows[r].events[ch];
                uint16_t command = command_of(event);
                if (has_event(walk.rows[r], ch) && command >= 1 && command <= 3) {
                    found.insert({offset, r, ch, command, parameter_of(event)});
                }
            }
        }
    }
    // Command 1 sets loudness, 2 speed and 3 the jump. The coda slows down in steps from 7 to 20,
    // so the theme must set speed 6 again in row 0, or the next loop would go on at 20.
    std::set<Command> expected = {
        {THEME, 0, 0, 1, 55}, {BRIDGE, 0, 0, 1, 55}, {CODA, 0, 0, 1, 55}, {THEME, 0, 2, 2, 6},
        {CODA, 48, 2, 2, 7},  {CODA, 52, 2, 2, 8},   {CODA, 56, 2, 2, 9}, {CODA, 60, 2, 2, 10},
        {CODA, 62, 2, 2, 20}, {CODA, 63, 2, 3, 0},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(note_of(walk_pattern(song(), CODA).rows[63].events[2]), 0);
}

// Times the rows as the timer does: the interval after a row is four times
// the speed in effect before that row was read. Follows jumps.
TEST(SongShape, OneLoopFromJumpToJumpLasts9456Ticks) {
    uint16_t speed = 6, position = 0, row = 0;
    uint32_t now = 0;
    std::vector<uint32_t> jumps;
    // The tick limit ends the loop for a song that never jumps; the count check below then fails.
    while (jumps.size() < 3 && now < 1000000) {
        PatternWalk walk =
            walk_pattern(song(), song_word(song(), ORDER_LIST_OFFSET + position * 2));
        const SongRow& current = walk.rows[row];
        // Taken before this row's commands are applied: coda row 48 sets speed 7 but is still
        // followed by 24 ticks, and row 49 by 28.
        uint16_t interval = speed * 4;
        // Position 0 is a valid target, so -1 stands for no jump.
        int jump = -1;
        for (uint16_t ch = 0; ch < FM_CHANNELS; ++ch) {
            if (!has_event(current, ch)) {
                continue;
            }
            if (command_of(current.events[ch]) == 2) {
                speed = parameter_of(current.events[ch]);
            } else if (command_of(current.events[ch]) == 3) {
                jump = parameter_of(current.events[ch]);
            }
        }
        if (jump >= 0) {
            jumps.push_back(now);
            position = jump;
            row = 0;
        } else if (++row == PATTERN_ROWS) {
            position = (position + 1) % ORDER_LENGTH;
            row = 0;
        }
        now += interval;
    }
    ASSERT_EQ(jumps.size(), 3u);
    // Only differences count, so the start speed drops out. The coda's last row and the theme's
    // first are each followed by 80 ticks, 368 rows by 24, four each by 28, 32 and 36, and two by
    // 40: 160 + 8832 + 384 + 80 = 9456.
    EXPECT_EQ(jumps[1] - jumps[0], 9456u);
    EXPECT_EQ(jumps[2] - jumps[1], 9456u);
}

TEST(NoteTable, ConsecutiveSemitonesOverFourOctaves) {
    // The low ten bits are the F-number and the block stands above them. From entry 1 to 2 the
    // F-number falls from 0x2AE to 0x16B, yet the pitch rises, because the block goes from 0 to 1
    // and doubles the frequency.
    struct Case {
        uint16_t index, word;
    };
    // Entry 0 is never played; 1 is the lowest C; 13 the same F-number a
    // block higher.
    for (Case c : {Case{0, 0}, Case{1, 0x02AE}, Case{2, 0x056B}, Case{10, 0x0641}, Case{13, 0x06AE},
                   Case{37, 0x0EAE}, Case{49, 0x12AE}}) {
        EXPECT_EQ(BUILTIN_BLOCK.note_table[c.index], c.word) << c.index;
    }
}

} // namespace
