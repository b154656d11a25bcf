// The words of a pattern row, as the player reads them and the song builder
// writes them: a mask word, then one event word for each channel the mask
// names, in channel order.
#pragma once

#include <stdint.h>

namespace song_words {

// The mask word: bit 15 - ch keys channel ch off before the row's events;
// bit 7 - ch says an event word for ch follows.
inline constexpr uint16_t key_off_bit(uint16_t channel) {
    return static_cast<uint16_t>(0x8000u >> channel);
}
inline constexpr uint16_t event_bit(uint16_t channel) {
    return static_cast<uint16_t>(0x80u >> channel);
}

// The event word: the note (bits 15-9, 0 for none), the command (bits 8-6)
// and its parameter (bits 5-0).
enum : uint16_t {
    NOTE_SHIFT = 9,
    COMMAND_SHIFT = 6,
    COMMAND_MASK = 7,
    PARAMETER_MASK = 0x3F,
};
inline constexpr uint16_t event_note(uint16_t event) {
    return static_cast<uint16_t>(event >> NOTE_SHIFT);
}
inline constexpr uint16_t event_command(uint16_t event) {
    return static_cast<uint16_t>((event >> COMMAND_SHIFT) & COMMAND_MASK);
}
inline constexpr uint16_t event_parameter(uint16_t event) {
    return static_cast<uint16_t>(event & PARAMETER_MASK);
}
inline constexpr uint16_t event_word(uint16_t note, uint16_t command, uint16_t parameter) {
    return static_cast<uint16_t>(note << NOTE_SHIFT | (command & COMMAND_MASK) << COMMAND_SHIFT |
                                 (parameter & PARAMETER_MASK));
}

} // namespace song_words
