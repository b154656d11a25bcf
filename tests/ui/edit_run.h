// Runs edit_field on the simulated PC with a scripted keyboard and records
// what the user saw at every keyboard wait.
#pragma once

#include <cstdint>
#include <climits>
#include <string>
#include <vector>

#include "platform/host/host_machine.h"
#include "ui/editor.h"

namespace edit_test {

inline const std::string PATH_MASK = "X:\\" + std::string(64, 'S');
enum : uint16_t { CALLER_SHAPE = 0x0B0C };

// One call's arguments; the defaults are the installer's path prompt.
struct Call {
    std::string mask = PATH_MASK;
    std::string text;
    EditEnd mode = EDIT_AUTO_EXIT;
    char blank = ' ';
    uint8_t width = 68;
    uint16_t echo = EDIT_SHOW_TEXT;
    EditRequirement required = EDIT_OPTIONAL;
    EditStart init = EDIT_START_FILLED;
    uint16_t exit_flags = EXIT_ON_ESC | EXIT_ON_ENTER;
    uint8_t column = 7;
    uint8_t row = 4;
};

// The field's cells as drawn, the console cursor's column (1-based) and row,
// the cursor shape.
struct Shot {
    std::string field;
    std::string attributes;
    int column = 0;
    int row = 0;
    uint16_t shape = 0;
    std::string screen; // the whole page as text
};

struct EditRun {
    int exit_code = -1;
    uint16_t result = 0;
    std::string buffer;
    std::vector<Shot> waits; // waits[0] before the first key, waits[i] after key i
    Shot after;              // once edit_field has returned
    std::vector<host::Beep> beeps;
    size_t keys_left = 0;
};

// Power-on machine, colour text mode, console in white on blue, the caller's
// cursor shape CALLER_SHAPE; then edit_field inside run_program, `calls`
// times in a row over the same buffer (the result is the last call's).
EditRun run_edit(const Call& call, const std::vector<uint16_t>& keys, int calls = 1,
                 uint32_t heap_limit = UINT32_MAX);

// Trailing spaces cut, so expectations read like the text shown.
std::string trimmed(const std::string& cells);

inline uint16_t typed(char ch) {
    return static_cast<uint8_t>(ch);
}

} // namespace edit_test
