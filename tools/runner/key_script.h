// Key scripts: the keys a test or a user feeds the installer, one per line,
// with machine events between them. Shared by the runner and the tools that
// turn a script into keystrokes for other machines.
//
//   Enter Esc Backspace Tab Home End Left Right Up Down Ins Del Space F1..F10
//   Ctrl-A..Ctrl-Z    a key by name (names ignore case)
//   x                 a single character, with its US-layout scan code
//   text:Some words   a run of characters, everything after the colon
//   0x1C0D            a raw BIOS key code (scan code << 8 | character)
//   # ...             a comment (also after a key: "Enter  # accept")
//   !insert L  !eject L  !protect L  !unprotect L
//   !insert L DIR     drive L holds DIR from then on (a disk changed)
//   !fault L CODE  !fault L off  !ticks N       machine events
//
// !ticks takes at most MAX_TICKS: a run of timer interrupts is simulated one
// by one, and 100,000 (an hour and a half at the BIOS's 18.2 a second, eight
// minutes at the music's 200) is more than a script needs to let pass at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keyscript {

enum : uint32_t { MAX_TICKS = 100000 };

enum class ItemKind { KEY, INSERT, EJECT, PROTECT, UNPROTECT, FAULT, FAULT_OFF, TICKS };

struct Item {
    ItemKind kind;
    uint16_t key;               // KEY
    char drive;                 // drive events: 'A'..'Z'
    uint32_t value;             // FAULT: the critical-error code; TICKS: the count
    int line;                   // 1-based line of the script
    std::string directory = {}; // INSERT: the new disk's directory, or empty for the same disk
};

// Parses a whole script. On a line it cannot read it returns false with
// error set to "line N: ..." and items holding what came before.
bool parse(const std::string& text, std::vector<Item>& items, std::string& error);
bool parse_file(const std::string& path, std::vector<Item>& items, std::string& error);

// A key by its script name ("Enter", "F3", "Ctrl-Y"), a single character or
// a raw code; false when the word is none of these.
bool key_from_word(const std::string& word, uint16_t& key);
// The BIOS key code of a printable ASCII character on a US keyboard
// ('a' 0x1E61, 'A' 0x1E41); false for anything else.
bool key_for_char(uint8_t ch, uint16_t& key);

} // namespace keyscript
