// Reading a song image the way the player does, for the tests: rows of a
// pattern, event fields, and the built-in song as it was at start.
#pragma once

#include <cstdint>

#include "music/fm_player.h"
#include "music/song_words.h"

struct SongRow {
    uint16_t mask;
    uint16_t events[FM_CHANNELS]; // by channel; valid where the mask's low bit is set
};

struct PatternWalk {
    SongRow rows[PATTERN_ROWS];
    uint16_t bytes;
};

inline uint16_t song_word(const SongImage& song, uint16_t offset) {
    return song.words[offset / 2];
}

inline PatternWalk walk_pattern(const SongImage& song, uint16_t offset) {
    PatternWalk walk{};
    uint16_t at = offset;
    for (auto& row : walk.rows) {
        row.mask = song_word(song, at);
        at += 2;
        for (uint16_t ch = 0; ch < FM_CHANNELS; ++ch) {
            if (row.mask & song_words::event_bit(ch)) {
                row.events[ch] = song_word(song, at);
                at += 2;
            }
        }
    }
    walk.bytes = static_cast<uint16_t>(at - offset);
    return walk;
}

inline bool has_event(const SongRow& row, uint16_t ch) {
    return row.mask & song_words::event_bit(ch);
}
inline bool has_key_off(const SongRow& row, uint16_t ch) {
    return row.mask & song_words::key_off_bit(ch);
}
inline uint16_t note_of(uint16_t event) {
    return song_words::event_note(event);
}
inline uint16_t command_of(uint16_t event) {
    return song_words::event_command(event);
}
inline uint16_t parameter_of(uint16_t event) {
    return song_words::event_parameter(event);
}

// fm_block is the program's only copy of the song; tests that load their
// own songs put this one back.
extern const FmBlock BUILTIN_BLOCK;
