// The player over the simulated PC, tick by tick: row timing, speeds,
// order and jumps, volume, pause, the timer hook and its chaining.
#include <gtest/gtest.h>

#include <vector>

#include "host_machine.h"
#include "music/song_builder.h"
#include "platform.h"
#include "song_walk.h"

namespace {

using song::Track;

// ------------------------------------------------------------ test songs
// Carrier with key-scale bits 10 and attenuation 10: level word 0x8A.
constexpr song::Operator TEST_MODULATOR = {0, 0, 1, 0, 1, 0, 30, 15, 2, 2, 4, 0};
constexpr song::Operator TEST_CARRIER = {0, 0, 1, 0, 1, 2, 10, 15, 2, 2, 4, 0};
constexpr song::Voice TEST_VOICES[] = {
    {.modulator = TEST_MODULATOR, .carrier = TEST_CARRIER, .feedback = 0, .additive = 0},
    {.modulator = TEST_MODULATOR, .carrier = TEST_CARRIER, .feedback = 0, .additive = 0},
};
constexpr uint8_t TEST_LEVEL_WORD = 0x8A;

// A note in every row: base + row % 16, so a row shows which pattern it
// came from.
constexpr Track every_row(uint16_t base) {
    Track track{};
    for (uint16_t r = 0; r < PATTERN_ROWS; ++r) {
        track.rows[r] = {song::event_word(static_cast<uint16_t>(base + r % 16), 0, 0), true, true};
    }
    return track;
}

constexpr Track with(Track track, uint16_t row, uint16_t event, bool note) {
    track.rows[row] = {event, true, note};
    return track;
}

constexpr uint16_t MARK_A = 1, MARK_B = 20;

// Position 0 plays pattern B, every other position pattern A; no jumps.
constexpr Track MARKED_A[] = {every_row(MARK_A)};
constexpr Track MARKED_B[] = {every_row(MARK_B)};
constexpr song::Pattern MARKED_PATTERNS[] = {song::make_pattern(MARKED_A),
                                             song::make_pattern(MARKED_B)};
constexpr uint8_t B_FIRST[ORDER_LENGTH] = {1};
constexpr SongImage MARKED_SONG =
    song::make_song(song::instrument_table(TEST_VOICES), B_FIRST, MARKED_PATTERNS);

// Row 2 sets speed 3, row 4 speed 0.
constexpr Track SPEED_TRACKS[] = {
    every_row(MARK_A),
    song::parse_track("- - s3 - s0 -/59"),
};
constexpr song::Pattern SPEED_PATTERNS[] = {song::make_pattern(SPEED_TRACKS)};
constexpr uint8_t ALL_FIRST[ORDER_LENGTH] = {};
constexpr SongImage SPEED_SONG =
    song::make_song(song::instrument_table(TEST_VOICES), ALL_FIRST, SPEED_PATTERNS);

// Pattern A's last row jumps to position 2 (pattern B) on channel 0, with
// a note, and has a note on channel 1 after the jump.
constexpr uint16_t JUMP_NOTE = 40, AFTER_JUMP_NOTE = 45;
constexpr Track JUMP_TRACKS[] = {
    with(every_row(MARK_A), 63, song::event_word(JUMP_NOTE, song::COMMAND_JUMP, 2), true),
    with(Track{}, 63, song::event_word(AFTER_JUMP_NOTE, 0, 0), true),
};
constexpr song::Pattern JUMP_PATTERNS[] = {song::make_pattern(JUMP_TRACKS),
                                           song::make_pattern(MARKED_B)};
constexpr uint8_t B_THIRD[ORDER_LENGTH] = {0, 0, 1, 0};
constexpr SongImage JUMP_SONG =
    song::make_song(song::instrument_table(TEST_VOICES), B_THIRD, JUMP_PATTERNS);

// Commands without a note on channel 0, then 59 empty rows and a note.
constexpr uint16_t LAST_NOTE = 27; // D3
constexpr Track COMMAND_TRACKS[] = {
    with(song::parse_track("C3 v20 i - -/59 D3"), 3, song::event_word(0, 5, 10), false),
};
constexpr song::Pattern COMMAND_PATTERNS[] = {song::make_pattern(COMMAND_TRACKS)};
constexpr SongImage COMMAND_SONG =
    song::make_song(song::instrument_table(TEST_VOICES), ALL_FIRST, COMMAND_PATTERNS);

// ------------------------------------------------------------ observing the chip
struct FmWrite {
    uint8_t reg;
    uint8_t value;
    uint64_t tick;
    bool operator==(const FmWrite&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FmWrite& w) {
    return out << "{reg 0x" << std::hex << int(w.reg) << " = 0x" << int(w.value) << std::dec << " @"
               << w.tick << "}";
}

// The register writes among the port writes from index `from` on.
std::vector<FmWrite> fm_writes(size_t from = 0) {
    std::vector<FmWrite> writes;
    uint8_t index = 0;
    const auto& ports = host::port_writes();
    for (size_t i = from; i < ports.size(); ++i) {
        if (ports[i].port == FM_INDEX_PORT) {
            index = ports[i].value;
        } else if (ports[i].port == FM_DATA_PORT) {
            writes.push_back({index, ports[i].value, ports[i].tick});
        }
    }
    return writes;
}

std::vector<FmWrite> key_ons(const std::vector<FmWrite>& writes, uint8_t channel) {
    std::vector<FmWrite> found;
    for (const FmWrite& w : writes) {
        if (w.reg == 0xB0 + channel && (w.value & 0x20)) {
            found.push_back(w);
        }
    }
    return found;
}

uint8_t key_on_value(uint16_t note) {
    return static_cast<uint8_t>(BUILTIN_BLOCK.note_table[note] >> 8 | 0x20);
}

class Player : public ::testing::Test {
  protected:
    void SetUp() override {
        host::reset_machine();
        host::set_timer_body(fm_tick);
        fm_reset();
    }
    void TearDown() override { fm_reset(); }

    // The installer's own start sequence, at tick 0.
    void start(const SongImage& image, uint16_t volume = 63) {
        fm_block.song = image;
        fm_pause();
        fm_timer_hook(1);
        fm_set_volume(volume);
        fm_resume();
        fm_start();
        mark = host::port_writes().size();
    }
    void advance(uint32_t ticks) {
        host::advance_ticks(ticks);
        now += ticks;
    }
    // Ticks at which rows are read, stepping one tick at a time.
    std::vector<uint64_t> row_reads(uint32_t ticks) {
        std::vector<uint64_t> reads;
        for (uint32_t i = 0; i < ticks; ++i) {
            uint16_t before = fm_block.rows_done;
            advance(1);
            if (fm_block.rows_done != before) {
                reads.push_back(now);
            }
        }
        return reads;
    }
    std::vector<FmWrite> song_writes() { return fm_writes(mark); }

    size_t mark = 0;
    uint64_t now = 0;
};

TEST_F(Player, FirstRowIsReadAt24TicksAndReachesTheChipAt48) {
    start(MARKED_SONG);
    advance(23);
    EXPECT_EQ(fm_block.rows_done, 0);
    advance(1);
    EXPECT_EQ(fm_block.rows_done, 1);
    advance(23);
    EXPECT_TRUE(song_writes().empty());
    advance(1);
    std::vector<FmWrite> writes = song_writes();
    ASSERT_FALSE(writes.empty());
    for (const FmWrite& w : writes) {
        EXPECT_EQ(w.tick, 48u) << w;
    }
    // Key-off, the eight carrier levels of the new volume, then the note's
    // level and frequency.
    uint16_t word = BUILTIN_BLOCK.note_table[MARK_B];
    EXPECT_EQ(writes.front(), (FmWrite{0xB0, 0x00, 48}));
    EXPECT_EQ(writes.back(), (FmWrite{0xB0, key_on_value(MARK_B), 48}));
    EXPECT_EQ(writes[writes.size() - 2], (FmWrite{0xA0, uint8_t(word & 0xFF), 48}));
}

TEST_F(Player, SpeedSetInARowGovernsTheIntervalAfterTheNextRow) {
    start(SPEED_SONG);
    // Row 2 sets 3: rows 2-3 still 24 apart, rows 3-4 12. Row 4 sets 0:
    // rows 4-5 12 apart, rows 5-6 a full wrap of the countdown.
    std::vector<uint64_t> reads = row_reads(120 + 65536);
    ASSERT_EQ(reads.size(), 7u);
    EXPECT_EQ(reads, (std::vector<uint64_t>{24, 48, 72, 96, 108, 120, 120 + 65536}));
}

TEST_F(Player, PatternEndsAfter64RowsAndTheNextPositionStartsAtItsRow0) {
    start(MARKED_SONG);
    advance(24 * 64);
    EXPECT_EQ(fm_block.order_position, 0);
    EXPECT_EQ(fm_block.rows_done, 64);
    advance(24);
    EXPECT_EQ(fm_block.order_position, 1);
    EXPECT_EQ(fm_block.rows_done, 1);
    advance(24);
    std::vector<FmWrite> ons = key_ons(song_writes(), 0);
    ASSERT_EQ(ons.size(), 65u);
    EXPECT_EQ(ons[63].value, key_on_value(MARK_B + 15)); // position 0, row 63
    EXPECT_EQ(ons[64].value, key_on_value(MARK_A));      // position 1, row 0
}

TEST_F(Player, Position63IsFollowedByPosition0) {
    start(MARKED_SONG);
    advance(24 * 64 * 64);
    EXPECT_EQ(fm_block.order_position, 63);
    advance(24);
    EXPECT_EQ(fm_block.order_position, 0);
    EXPECT_EQ(fm_block.pattern_offset, MARKED_SONG.words[ORDER_LIST_OFFSET / 2]);
    advance(24);
    std::vector<FmWrite> ons = key_ons(song_writes(), 0);
    EXPECT_EQ(ons.back().value, key_on_value(MARK_B));
}

TEST_F(Player, JumpInTheLastRowLeadsToRow0OfItsPositionAndTheRowStillPlays) {
    start(JUMP_SONG);
    advance(24 * 64);
    EXPECT_EQ(fm_block.order_position, 2);
    EXPECT_EQ(fm_block.rows_done, 0);
    EXPECT_EQ(fm_block.row_offset, 0);
    EXPECT_EQ(fm_block.jump_pending, 0);
    advance(48);
    std::vector<FmWrite> writes = song_writes();
    std::vector<FmWrite> lead = key_ons(writes, 0);
    ASSERT_EQ(lead.size(), 65u);
    EXPECT_EQ(lead[63], (FmWrite{0xB0, key_on_value(JUMP_NOTE), 24 * 65}));
    EXPECT_EQ(key_ons(writes, 1),
              (std::vector<FmWrite>{{0xB1, key_on_value(AFTER_JUMP_NOTE), 24 * 65}}));
    EXPECT_EQ(lead[64], (FmWrite{0xB0, key_on_value(MARK_B), 24 * 66}));
}

// Loudness commands alone change the level and key nothing off; commands
// 4..7 do nothing; a row without events is one word.
TEST_F(Player, CommandsWithoutANoteAndEmptyRows) {
    start(COMMAND_SONG);
    advance(48);
    size_t first_row = song_writes().size();
    advance(24 * 63);
    std::vector<FmWrite> writes = song_writes();
    writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(first_row));
    uint16_t word = BUILTIN_BLOCK.note_table[LAST_NOTE];
    EXPECT_EQ(writes, (std::vector<FmWrite>{
                          {0x43, 0x80 | (63 - 20), 72}, // v20
                          {0x43, TEST_LEVEL_WORD, 96},  // i: the instrument's own
                          {0xB0, 0x00, 24 * 65},        // row 63's note
                          {0x43, TEST_LEVEL_WORD, 24 * 65},
                          {0xA0, uint8_t(word & 0xFF), 24 * 65},
                          {0xB0, key_on_value(LAST_NOTE), 24 * 65},
                      }));
}

// Carrier levels queued at the first row: channel 7 first, each at the
// channel's loudness scaled by the volume, key-scale bits kept.
struct VolumeCase {
    uint16_t volume;
    uint8_t played_attenuation; // channels 0 and 1 (loudness 53)
    uint8_t filler_attenuation; // channels 2..7 (loudness 63)
};

// So that the test names read the same in every build.
void PrintTo(const VolumeCase& c, std::ostream* out) {
    *out << "volume " << c.volume;
}

class PlayerVolume : public Player, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(PlayerVolume, FirstRowRewritesAllEightCarrierLevels) {
    const VolumeCase& c = GetParam();
    start(MARKED_SONG, c.volume);
    advance(48);
    std::vector<FmWrite> writes = song_writes();
    ASSERT_GE(writes.size(), 9u);
    for (uint16_t i = 0; i < 8; ++i) {
        uint16_t ch = 7 - i;
        uint16_t level_word = MARKED_SONG.words[ch * INSTRUMENT_BLOCK_WORDS + LEVEL_WORD];
        uint8_t attenuation = ch < 2 ? c.played_attenuation : c.filler_attenuation;
        EXPECT_EQ(writes[1 + i], (FmWrite{uint8_t(level_word >> 8),
                                          uint8_t((level_word & 0xC0) | attenuation), 48}))
            << "channel " << ch;
    }
    // The row's note (command 0) is queued at the same volume.
    EXPECT_EQ(writes[9], (FmWrite{0x43, uint8_t(0x80 | c.played_attenuation), 48}));
}

INSTANTIATE_TEST_SUITE_P(Volumes, PlayerVolume,
                         ::testing::Values(VolumeCase{63, 10, 0}, // the instruments' own
                                           VolumeCase{0, 63, 63}, // silent
                                           VolumeCase{31, 63 - 53 * 32 / 64, 63 - 63 * 32 / 64},
                                           VolumeCase{127, 10, 0})); // low 6 bits count

TEST_F(Player, VolumeChangeIsAppliedAtTheNextRowOnly) {
    start(MARKED_SONG);
    advance(24 * 3 + 5);
    fm_set_volume(0);
    advance(24 - 5);
    size_t before = song_writes().size();
    // The row read before the change went out at full volume.
    EXPECT_EQ(song_writes()[before - 3], (FmWrite{0x43, 0x80 | 10, 24 * 4}));
    advance(24);
    std::vector<FmWrite> writes = song_writes();
    writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(before));
    // The row read just before the change sent no levels; the next one
    // queued all eight and the note's, all silent.
    ASSERT_EQ(writes.size(), 1u + 8 + 1 + 2);
    for (size_t i = 1; i <= 9; ++i) {
        EXPECT_TRUE(writes[i].reg >= 0x40 && writes[i].reg <= 0x55) << writes[i];
        EXPECT_EQ(writes[i].value & 0x3F, 63) << writes[i];
        EXPECT_EQ(writes[i].tick, 24u * 5) << writes[i];
    }
}

TEST_F(Player, PausedPlayerStandsStillWhileTheClockGoesOn) {
    start(MARKED_SONG);
    advance(100);
    fm_pause();
    FmBlock held = fm_block;
    size_t writes_before = host::port_writes().size();
    uint32_t bios_before = host::bios_timer_calls();
    advance(1000);
    EXPECT_EQ(fm_block.countdown, held.countdown);
    EXPECT_EQ(fm_block.rows_done, held.rows_done);
    for (size_t i = writes_before; i < host::port_writes().size(); ++i) {
        EXPECT_EQ(host::port_writes()[i].port, 0x20) << "only end-of-interrupt commands";
    }
    EXPECT_GE(host::bios_timer_calls() - bios_before, 1000u * 5966 / 65536);
}

TEST_F(Player, PreviousHandlerRuns5966TimesIn65536Ticks) {
    fm_pause();
    fm_timer_hook(1);
    advance(65536);
    EXPECT_EQ(host::bios_timer_calls(), 5966u);
    EXPECT_EQ(host::bios_tick_count(), 5966u);
    EXPECT_EQ(host::eoi_count(), 65536u); // one per interrupt, ours or the BIOS's
}

TEST_F(Player, HookSpeedsTheTimerUpAndRemovingPutsEverythingBack) {
    uint32_t bios = int_get_vector(8);
    fm_timer_hook(1);
    EXPECT_EQ(int_get_vector(8), timer_stub_address());
    EXPECT_EQ(host::pit_divisor(), 5966);
    size_t mark = host::port_writes().size();
    fm_timer_hook(0);
    EXPECT_EQ(int_get_vector(8), bios);
    EXPECT_EQ(host::pit_divisor(), 0);
    std::vector<std::pair<uint16_t, uint8_t>> ports;
    for (const auto& w : host::port_writes()) {
        ports.push_back({w.port, w.value});
    }
    EXPECT_EQ(ports, (std::vector<std::pair<uint16_t, uint8_t>>{{0x43, 0x36},
                                                                {0x40, 0x4E},
                                                                {0x40, 0x17}, // 5966
                                                                {0x43, 0x36},
                                                                {0x40, 0x00},
                                                                {0x40, 0x00}}));
    EXPECT_EQ(mark, 3u);
}

TEST_F(Player, StartLoadsTheInstrumentsAndStopSilencesTheChip) {
    fm_block.song = MARKED_SONG;
    fm_start();
    std::vector<FmWrite> writes = fm_writes();
    ASSERT_EQ(writes.size(), 2u + INSTRUMENT_WORDS);
    EXPECT_EQ(writes[0], (FmWrite{0x01, 0x20, 0}));
    EXPECT_EQ(writes[1], (FmWrite{0x04, 0x80, 0}));
    for (uint16_t i = 0; i < INSTRUMENT_WORDS; ++i) {
        EXPECT_EQ(writes[2 + i].reg, MARKED_SONG.words[i] >> 8);
        EXPECT_EQ(writes[2 + i].value, MARKED_SONG.words[i] & 0xFF);
    }
    EXPECT_EQ(fm_block.carrier_regs[1], 0x4400 | TEST_LEVEL_WORD);
    EXPECT_EQ(fm_block.channel_levels[1], 63 - 10);
    EXPECT_EQ(fm_block.channel_levels[5], 63);
    EXPECT_EQ(fm_block.started, 1);

    size_t mark = host::port_writes().size();
    fm_stop();
    std::vector<FmWrite> expected = {{0x01, 0x20, 0}, {0x04, 0x80, 0}};
    for (uint8_t ch = 0; ch < 9; ++ch) {
        expected.push_back({uint8_t(0xB0 + ch), 0x00, 0});
    }
    EXPECT_EQ(fm_writes(mark), expected);
    EXPECT_EQ(fm_block.started, 0);
    EXPECT_EQ(fm_block.speed, 0);
    EXPECT_EQ(fm_block.countdown, 0);
}

TEST_F(Player, DetectReadsTheStatusPortAndWritesNothing) {
    EXPECT_EQ(fm_detect(), 1);
    host::set_fm_present(false);
    EXPECT_EQ(fm_detect(), 0);
    EXPECT_TRUE(host::port_writes().empty());
}

} // namespace
