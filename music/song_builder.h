// Compile-time construction of a song image from readable text: voices by
// their chip fields, tracks as note names with lengths. The built-in tune
// (music/song.cpp) and the player's tests write their songs this way.
//
// A track is one channel's 64 rows, tokens separated by blanks:
//   C4, Bb2, F#3   a note (keyed off first), back to the instrument's loudness
//   C4+v40         a note at loudness 40 (63 loudest)
//   C4+s7, C4+j0   a note with a speed change or a jump to an order position
//   v40 s7 j0 i    the command alone, no note, no key-off (i: own loudness)
//   -              nothing happens in this row
//   .../N          the token lasts N rows (default 1)
//   |              a bar line: must fall on a multiple of 16 rows
// Notes are named by their pitch; a track's octave shift says how many
// octaves its instrument sounds above the note table (its frequency
// multiplier), so that the name is what is heard. Note table entry 1 is C1.
//
// Bad text stops the compile at song_text_error.
#pragma once

#include <stdint.h>

#include "music/fm_player.h"
#include "music/song_words.h"

// Never defined: reached only by a constant evaluation that then fails,
// pointing at the offending song.
void song_text_error(const char* why);

namespace song {

enum : uint16_t {
    COMMAND_LEVEL_DEFAULT = 0,
    COMMAND_LEVEL = 1,
    COMMAND_SPEED = 2,
    COMMAND_JUMP = 3,
    ROWS_PER_BAR = 16,
    MAX_PATTERN_WORDS = PATTERN_ROWS * (1 + FM_CHANNELS),
};

using song_words::event_word;

// ------------------------------------------------------------ voices
struct Operator {
    uint8_t tremolo;
    uint8_t vibrato;
    uint8_t sustained; // holds at the sustain level while keyed on
    uint8_t scale_rate;
    uint8_t multiple; // frequency multiplier field 0..15
    uint8_t scale_level;
    uint8_t attenuation; // total level, 0 loudest .. 63
    uint8_t attack;
    uint8_t decay;
    uint8_t sustain_level; // 0 loudest .. 15
    uint8_t release;
    uint8_t wave;
};

struct Voice {
    Operator modulator;
    Operator carrier;
    uint8_t feedback;
    uint8_t additive; // 1: both operators sound; 0: the modulator modulates
};

struct InstrumentTable {
    uint16_t words[INSTRUMENT_WORDS];
};

constexpr uint8_t MODULATOR_OFFSETS[FM_CHANNELS] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11};

constexpr uint16_t reg(uint16_t number, uint16_t value) {
    return static_cast<uint16_t>(number << 8 | (value & 0xFF));
}

constexpr void put_operator(uint16_t* out, uint8_t op, const Operator& o) {
    out[0] = reg(0x20 + op, o.tremolo << 7 | o.vibrato << 6 | o.sustained << 5 | o.scale_rate << 4 |
                                (o.multiple & 0x0F));
    out[1] = reg(0x40 + op, o.scale_level << 6 | (o.attenuation & 0x3F));
    out[2] = reg(0x60 + op, o.attack << 4 | (o.decay & 0x0F));
    out[3] = reg(0x80 + op, o.sustain_level << 4 | (o.release & 0x0F));
    out[4] = reg(0xE0 + op, o.wave & 0x03);
}

constexpr void put_voice(InstrumentTable& table, uint16_t channel, const Voice& voice) {
    uint16_t* out = table.words + channel * INSTRUMENT_BLOCK_WORDS;
    uint8_t m = MODULATOR_OFFSETS[channel];
    put_operator(out, m, voice.modulator);
    put_operator(out + 5, static_cast<uint8_t>(m + 3), voice.carrier);
    out[10] = reg(0xC0 + channel, voice.feedback << 1 | voice.additive);
}

// An unused channel: its level word still names its own carrier level
// register; everything else goes to registers that make no sound (timer,
// mode and unassigned ones).
constexpr void put_filler(InstrumentTable& table, uint16_t channel) {
    uint16_t* out = table.words + channel * INSTRUMENT_BLOCK_WORDS;
    uint8_t m = MODULATOR_OFFSETS[channel];
    for (uint16_t i = 0; i < INSTRUMENT_BLOCK_WORDS; ++i) {
        out[i] = reg(m, 0);
    }
    out[LEVEL_WORD] = reg(0x40 + m + 3, 0);
    out[10] = reg(channel, 0);
}

// Voices for the first channels, fillers for the rest.
template <int N>
constexpr InstrumentTable instrument_table(const Voice (&voices)[N]) {
    static_assert(N <= FM_CHANNELS);
    InstrumentTable table{};
    for (uint16_t ch = 0; ch < FM_CHANNELS; ++ch) {
        if (ch < N) {
            put_voice(table, ch, voices[ch]);
        } else {
            put_filler(table, ch);
        }
    }
    return table;
}

// ------------------------------------------------------------ tracks
struct Cell {
    uint16_t event;
    bool has_event;
    bool key_off;
};

struct Track {
    Cell rows[PATTERN_ROWS];
};

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr uint16_t read_number(const char*& p) {
    if (!is_digit(*p)) {
        song_text_error("number expected");
    }
    uint16_t value = 0;
    while (is_digit(*p)) {
        value = static_cast<uint16_t>(value * 10 + (*p - '0'));
        ++p;
    }
    return value;
}

// Note table index of a pitch name (C1 is 1), played octave_shift octaves
// lower so that the instrument sounds the named pitch.
constexpr uint16_t read_note(const char*& p, uint16_t octave_shift) {
    constexpr int8_t SEMITONES[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    int16_t semitone = SEMITONES[*p - 'A'];
    ++p;
    if (*p == '#') {
        ++semitone;
        ++p;
    } else if (*p == 'b') {
        --semitone;
        ++p;
    }
    if (!is_digit(*p)) {
        song_text_error("octave expected");
    }
    int16_t octave = static_cast<int16_t>(*p - '0' - octave_shift);
    ++p;
    int16_t index = static_cast<int16_t>(octave * 12 + semitone - 11);
    if (index < 1 || index >= NOTE_TABLE_LENGTH) {
        song_text_error("note outside the note table");
    }
    return static_cast<uint16_t>(index);
}

constexpr void read_command(const char*& p, uint16_t& command, uint16_t& parameter) {
    char c = *p++;
    if (c == 'i') {
        command = COMMAND_LEVEL_DEFAULT;
        parameter = 0;
        return;
    }
    if (c == 'v') {
        command = COMMAND_LEVEL;
    } else if (c == 's') {
        command = COMMAND_SPEED;
    } else if (c == 'j') {
        command = COMMAND_JUMP;
    } else {
        song_text_error("unknown command");
    }
    parameter = read_number(p);
    if (parameter > 63) {
        song_text_error("parameter above 63");
    }
}

constexpr Track parse_track(const char* text, uint16_t octave_shift = 0) {
    Track track{};
    uint16_t row = 0;
    const char* p = text;
    while (*p != '\0') {
        if (*p == ' ' || *p == '\n') {
            ++p;
            continue;
        }
        if (*p == '|') {
            if (row % ROWS_PER_BAR != 0) {
                song_text_error("bar line off the bar");
            }
            ++p;
            continue;
        }
        Cell cell{};
        if (*p == '-') {
            ++p;
        } else {
            uint16_t note = 0;
            uint16_t command = COMMAND_LEVEL_DEFAULT;
            uint16_t parameter = 0;
            if (*p >= 'A' && *p <= 'G') {
                note = read_note(p, octave_shift);
                if (*p == '+') {
                    ++p;
                    read_command(p, command, parameter);
                }
            } else {
                read_command(p, command, parameter);
            }
            cell = {event_word(note, command, parameter), true, note != 0};
        }
        uint16_t length = 1;
        if (*p == '/') {
            ++p;
            length = read_number(p);
        }
        if (length == 0 || row + length > PATTERN_ROWS) {
            song_text_error("track longer than a pattern");
        }
        track.rows[row] = cell;
        row = static_cast<uint16_t>(row + length);
    }
    if (row != PATTERN_ROWS) {
        song_text_error("track shorter than a pattern");
    }
    return track;
}

// ------------------------------------------------------------ patterns
struct Pattern {
    uint16_t words[MAX_PATTERN_WORDS];
    uint16_t length; // words
};

constexpr uint16_t pattern_bytes(const Pattern& pattern) {
    return static_cast<uint16_t>(pattern.length * 2);
}

// Tracks for channels 0 up; each row is its mask word, then the events in
// channel order.
template <int N>
constexpr Pattern make_pattern(const Track (&tracks)[N]) {
    static_assert(N <= FM_CHANNELS);
    Pattern pattern{};
    for (uint16_t row = 0; row < PATTERN_ROWS; ++row) {
        uint16_t mask_at = pattern.length++;
        uint16_t mask = 0;
        for (uint16_t ch = 0; ch < N; ++ch) {
            const Cell& cell = tracks[ch].rows[row];
            if (cell.key_off) {
                mask = static_cast<uint16_t>(mask | song_words::key_off_bit(ch));
            }
            if (cell.has_event) {
                mask = static_cast<uint16_t>(mask | song_words::event_bit(ch));
                pattern.words[pattern.length++] = cell.event;
            }
        }
        pattern.words[mask_at] = mask;
    }
    return pattern;
}

// ------------------------------------------------------------ the song
// order[i] names the pattern (index into patterns) played at position i.
template <int N>
constexpr SongImage make_song(const InstrumentTable& instruments,
                              const uint8_t (&order)[ORDER_LENGTH], const Pattern (&patterns)[N]) {
    SongImage song{};
    for (uint16_t i = 0; i < INSTRUMENT_WORDS; ++i) {
        song.words[i] = instruments.words[i];
    }
    uint16_t offsets[N] = {};
    uint16_t at = PATTERNS_OFFSET / 2;
    for (uint16_t k = 0; k < N; ++k) {
        offsets[k] = static_cast<uint16_t>(at * 2);
        if (at + patterns[k].length > SONG_WORDS) {
            song_text_error("patterns longer than the song");
        }
        for (uint16_t i = 0; i < patterns[k].length; ++i) {
            song.words[at++] = patterns[k].words[i];
        }
    }
    for (uint16_t i = 0; i < ORDER_LENGTH; ++i) {
        if (order[i] >= N) {
            song_text_error("order names a missing pattern");
        }
        song.words[ORDER_LIST_OFFSET / 2 + i] = offsets[order[i]];
    }
    return song;
}

// ------------------------------------------------------------ checks of a song
// For static_asserts over a finished image: reading it as the player does.

struct NoteRange {
    uint16_t lowest, highest;
};

constexpr NoteRange note_range(const SongImage& image) {
    NoteRange range = {NOTE_TABLE_LENGTH, 0};
    uint16_t at = PATTERNS_OFFSET / 2;
    while (at < SONG_WORDS) {
        uint16_t mask = image.words[at++];
        for (uint16_t ch = 0; ch < FM_CHANNELS && at < SONG_WORDS; ++ch) {
            if (mask & song_words::event_bit(ch)) {
                uint16_t note = song_words::event_note(image.words[at++]);
                if (note != 0 && note < range.lowest) {
                    range.lowest = note;
                }
                if (note > range.highest) {
                    range.highest = note;
                }
            }
        }
    }
    return range;
}

// Ticks from the first jump to the next, following the order list from
// position 0 and timing rows as the player does: the interval after a row
// is four times the speed in effect before the row was read. 0 when no
// second jump comes within 64 patterns' rows.
constexpr uint32_t loop_ticks(const SongImage& image) {
    uint16_t speed = 6, position = 0, row = 0, at = 0;
    uint32_t now = 0, first_jump = 0;
    bool jumped = false;
    for (uint32_t rows = 0; rows < uint32_t{ORDER_LENGTH} * PATTERN_ROWS; ++rows) {
        if (row == 0) {
            at = image.words[ORDER_LIST_OFFSET / 2 + position] / 2;
        }
        uint32_t interval = speed * 4u;
        uint16_t mask = image.words[at++];
        int16_t jump = -1;
        for (uint16_t ch = 0; ch < FM_CHANNELS; ++ch) {
            if (mask & song_words::event_bit(ch)) {
                uint16_t event = image.words[at++];
                uint16_t command = song_words::event_command(event);
                if (command == COMMAND_SPEED) {
                    speed = song_words::event_parameter(event);
                } else if (command == COMMAND_JUMP) {
                    jump = static_cast<int16_t>(song_words::event_parameter(event));
                }
            }
        }
        if (jump >= 0) {
            if (jumped) {
                return now - first_jump;
            }
            jumped = true;
            first_jump = now;
            position = static_cast<uint16_t>(jump);
            row = 0;
        } else if (++row == PATTERN_ROWS) {
            position = static_cast<uint16_t>((position + 1) % ORDER_LENGTH);
            row = 0;
        }
        now += interval;
    }
    return 0;
}

} // namespace song
