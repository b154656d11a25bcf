// The built-in tune, and the player's block that carries it.
//
// A bright little theme in F major at 125 beats a minute: a row is a
// sixteenth note (speed 6, 24 ticks of 1/200 s), a pattern four bars.
// Order: theme, theme, bridge, bridge, theme, coda. The coda slows down over
// its last bar on the dominant while the bass walks down C-Bb-A-G, and the
// jump back lands on the theme's tonic downbeat, which the slowest speed
// still holds for one long row before the theme picks up its tempo again.
//
// Channel 0 a clarinet-like lead, channel 1 an electric piano on the
// off-beats, channel 2 a plucked bass on the beats (it also carries the
// speed changes and the jump).
#include <stddef.h>

#include "music/fm_player.h"
#include "music/song_builder.h"

namespace {

using song::Operator;
using song::Voice;

// Operators by their chip fields: tremolo, vibrato, sustained (holds while
// keyed on), key-scale rate, frequency multiplier, key-scale level,
// attenuation (0 loudest), attack, decay, sustain level, release, waveform.
// The carrier's multiplier sets how many octaves above the note table a
// channel sounds: x2 one, x4 two (its track's octave shift).
// clang-format off
//                                    trem vib sus ksr mult ksl att  ar dr  sl rr  wave
// The lead: the modulator at twice the carrier's frequency gives odd
// harmonics only, the reedy colour of a clarinet; vibrato on both.
constexpr Operator LEAD_MODULATOR   = {0,   1,  1,  0,   8,  1,  28, 12, 4,  3, 5,  0};
constexpr Operator LEAD_CARRIER     = {0,   1,  1,  0,   4,  0,   8, 11, 3,  2, 6,  0};
// The off-beat chords: equal frequencies give the full harmonic series,
// and a modulator that dies away quickly turns a bright strike into a
// mellow ring, as on an electric piano. Both envelopes decay while held.
constexpr Operator PIANO_MODULATOR  = {0,   0,  0,  1,   2,  1,  24, 15, 5,  8, 5,  0};
constexpr Operator PIANO_CARRIER    = {0,   0,  0,  1,   2,  0,   6, 15, 4,  3, 5,  0};
// The bass: feedback adds the buzz of a string, the modulator's fast decay
// the thump of the pluck.
constexpr Operator BASS_MODULATOR   = {0,   0,  0,  0,   2,  0,  22, 15, 6,  6, 6,  0};
constexpr Operator BASS_CARRIER     = {0,   0,  0,  0,   2,  0,   7, 15, 4,  3, 6,  0};
// clang-format on

// The lead's own loudness is 63 - 8 = 55.
constexpr Voice LEAD = {
    .modulator = LEAD_MODULATOR, .carrier = LEAD_CARRIER, .feedback = 1, .additive = 0};
constexpr Voice PIANO = {
    .modulator = PIANO_MODULATOR, .carrier = PIANO_CARRIER, .feedback = 2, .additive = 0};
constexpr Voice BASS = {
    .modulator = BASS_MODULATOR, .carrier = BASS_CARRIER, .feedback = 5, .additive = 0};
constexpr uint16_t LEAD_SHIFT = 2, PIANO_SHIFT = 1, BASS_SHIFT = 1;

constexpr Voice VOICES[] = {LEAD, PIANO, BASS};

// Every pattern opens with the lead at 55, its own loudness, so that a
// loop always starts alike.

// The theme: F | Am | Bb | C.
constexpr song::Track THEME[] = {
    song::parse_track("A4+v55/2 C5/2 F5/6 E5/2 F5/2 G5/2 | A5/6 G5/2 E5/4 C5/2 E5/2 |"
                      "D5/2 F5/2 Bb5/6 A5/2 G5/2 F5/2 | G5/4 F5/2 E5/2 D5/4 C5/4",
                      LEAD_SHIFT),
    song::parse_track("-/2 A3/4 C4/4 F4/4 C4/2 | -/2 A3/4 C4/4 E4/4 C4/2 |"
                      "-/2 Bb3/4 D4/4 F4/4 D4/2 | -/2 C4/4 E4/4 C4/4 Bb3/2",
                      PIANO_SHIFT),
    song::parse_track("F2+s6/4 C3/4 F3/4 C3/4 | A2/4 E3/4 A2/4 E3/4 |"
                      "Bb2/4 F3/4 Bb2/4 F3/4 | C3/4 G2/4 C3/4 E3/4",
                      BASS_SHIFT),
};

// The bridge: Dm | Bb | Gm | C7, climbing to the top C.
constexpr song::Track BRIDGE[] = {
    song::parse_track("D5+v55/2 F5/2 A5/8 G5/2 F5/2 | Bb4/2 D5/2 F5/8 G5/2 A5/2 |"
                      "Bb5/4 A5/2 G5/2 D5/4 G5/2 A5/2 | C6/6 Bb5/2 A5/2 G5/2 F5/2 E5/2",
                      LEAD_SHIFT),
    song::parse_track("-/2 A3/4 D4/4 F4/4 D4/2 | -/2 Bb3/4 D4/4 F4/4 D4/2 |"
                      "-/2 Bb3/4 D4/4 G4/4 D4/2 | -/2 C4/4 E4/4 G4/4 Bb3/2",
                      PIANO_SHIFT),
    song::parse_track("D3/4 A2/4 D3/4 A2/4 | Bb2/4 F3/4 Bb2/4 F3/4 |"
                      "G2/4 D3/4 G2/4 D3/4 | C3/4 G2/4 C3/4 E3/4",
                      BASS_SHIFT),
};

// The coda: Dm | Gm | Bb C | C7, slowing down into the jump.
constexpr song::Track CODA[] = {
    song::parse_track("A5+v55/6 G5/2 F5/2 E5/2 F5/4 | Bb5/6 A5/2 G5/2 F5/2 G5/4 |"
                      "A5/2 Bb5/2 C6/4 Bb5/2 A5/2 G5/4 |"
                      "C6/2 Bb5/2 A5/2 G5/2 F5/2 G5/2 E5/2 D5 C5",
                      LEAD_SHIFT),
    song::parse_track("-/2 A3/4 D4/4 F4/4 D4/2 | -/2 Bb3/4 D4/4 G4/4 D4/2 |"
                      "-/2 Bb3/4 D4/4 E4/4 C4/2 | -/2 E4/4 C4/4 Bb3/4 G3/2",
                      PIANO_SHIFT),
    song::parse_track("D3/4 A2/4 D3/4 A2/4 | G2/4 D3/4 G2/4 D3/4 |"
                      "Bb2/4 F3/4 C3/4 G2/4 | C3+s7/4 Bb2+s8/4 A2+s9/4 G2+s10/2 s20 j0",
                      BASS_SHIFT),
};

enum : uint8_t { THEME_PATTERN, BRIDGE_PATTERN, CODA_PATTERN };

constexpr song::Pattern PATTERNS[] = {
    song::make_pattern(THEME),
    song::make_pattern(BRIDGE),
    song::make_pattern(CODA),
};

// Positions 6 on are never reached (the coda jumps back to 0) but still
// name a real pattern.
constexpr uint8_t ORDER[ORDER_LENGTH] = {
    THEME_PATTERN, THEME_PATTERN, BRIDGE_PATTERN, BRIDGE_PATTERN, THEME_PATTERN, CODA_PATTERN,
};

// The song's shape is fixed: the patterns fill it exactly.
static_assert(song::pattern_bytes(PATTERNS[THEME_PATTERN]) == 236);
static_assert(song::pattern_bytes(PATTERNS[BRIDGE_PATTERN]) == 236);
static_assert(song::pattern_bytes(PATTERNS[CODA_PATTERN]) == 246);
static_assert(PATTERNS_OFFSET + 236 + 236 + 246 == SONG_BYTES);

constexpr SongImage SONG = song::make_song(song::instrument_table(VOICES), ORDER, PATTERNS);

// Notes 6..37 only, and one pass of the loop is 9,456 ticks (about 47 s).
static_assert(song::note_range(SONG).lowest == 6 && song::note_range(SONG).highest == 37);
static_assert(song::loop_ticks(SONG) == 9456);

// Note table entry n: consecutive semitones from C1 (block 0) up.
constexpr uint16_t F_NUMBERS[12] = {0x16B, 0x181, 0x198, 0x1B0, 0x1CA, 0x1E5,
                                    0x202, 0x220, 0x241, 0x263, 0x287, 0x2AE};

constexpr FmBlock initial_block() {
    FmBlock block{};
    block.song = SONG;
    for (uint16_t n = 1; n < NOTE_TABLE_LENGTH; ++n) {
        block.note_table[n] =
            static_cast<uint16_t>(F_NUMBERS[(n + 10) % 12] | ((n + 10) / 12) << 10);
    }
    return block;
}

} // namespace

constinit FmBlock fm_block = initial_block();

void fm_reset(void) {
    static constexpr FmBlock LOADED = initial_block();
    fm_block = LOADED;
}

// The block's layout is the one the player's state, song and tables keep on
// both targets.
static_assert(offsetof(FmBlock, song) == 20);
static_assert(offsetof(FmBlock, write_queue) == 20 + SONG_BYTES);
static_assert(offsetof(FmBlock, note_table) == 20 + SONG_BYTES + 128);
static_assert(offsetof(FmBlock, queue_count) == 20 + SONG_BYTES + 128 + 100);
static_assert(offsetof(FmBlock, carrier_regs) == 20 + SONG_BYTES + 128 + 100 + 4);
static_assert(offsetof(FmBlock, old_timer_handler) == 20 + SONG_BYTES + 128 + 100 + 4 + 32);
static_assert(sizeof(FmBlock) == 20 + SONG_BYTES + 128 + 100 + 4 + 32 + 4);
