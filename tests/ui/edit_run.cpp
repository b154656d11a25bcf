/*
 * Runs the field editor one or more times inside the simulated program and records what the screen
 * shows, so tests can compare it. The program's entry takes no arguments, so the call, the repeat
 * count, the buffer and the result travel through file-level variables, which run_edit fills
 * before the run and reads after it. Keys come from a queue through one callback, and a second
 * takes a shot at each keyboard wait.
 */
#include "edit_run.h"

#include <cstring>
#include <deque>

#include "driver/install_state.h"
#include "platform.h"
#include "ui/screen.h"

namespace edit_test {
namespace {

const Call* current_call = nullptr;
int call_count = 1;
char buffer[160];
uint16_t result = 0;
Shot after_shot;

Shot take_shot(const Call& call) {
    Shot shot;
    const uint8_t* page = host::text_page();
    for (int i = 0; i < call.width; ++i) {
        // A row is 160 bytes, 80 cells of character and attribute, and call positions count from
        // 1: row 4, column 7 starts at 3 * 160 + 6 * 2 = 492.
        const int offset = (call.row - 1) * 160 + (call.column - 1 + i) * 2;
        shot.field.push_back(static_cast<char>(page[offset]));
        shot.attributes.push_back(static_cast<char>(page[offset + 1]));
    }
    const uint16_t position = host::cursor_position();
    shot.column = (position & 0xFF) + 1;
    shot.row = (position >> 8) + 1;
    shot.shape = host::cursor_shape();
    shot.screen = host::screen_text();
    return shot;
}

void edit_entry() {
    const Call& call = *current_call;
    init_video();
    con_set_attr(ATTR_CONSOLE);
    bios_set_cursor_shape(CALLER_SHAPE);
    for (int i = 0; i < call_count; ++i) {
        const EditField field = {
            .mask = call.mask.c_str(),
            .column = call.column,
            .row = call.row,
            .width = call.width,
            .blank = call.blank,
            .end = call.mode,
            .echo = call.echo,
            .required = call.required,
            .start = call.init,
            .exit_flags = call.exit_flags,
        };
        result = edit_field(field, buffer);
    }
    // Taken before the exit, so it shows the screen and cursor shape as the last edit_field call
    // left them.
    after_shot = take_shot(call);
    dos_exit(0);
}

} // namespace

EditRun run_edit(const Call& call, const std::vector<uint16_t>& keys, int calls,
                 uint32_t heap_limit) {
    host::reset_machine();
    if (heap_limit != UINT32_MAX) {
        host::set_heap_limit(heap_limit);
    }
    call_count = calls;
    install_state.archive_handle = NO_HANDLE;
    current_call = &call;
    std::memset(buffer, 0, sizeof buffer);
    // No terminator is copied; the memset supplies it, so the text may have at most 159
    // characters.
    std::memcpy(buffer, call.text.data(), call.text.size());
    result = 0;
    after_shot = Shot{};

    EditRun run;
    std::deque<uint16_t> pending(keys.begin(), keys.end());
    host::set_key_source([&pending](uint16_t& key) {
        if (pending.empty()) {
            return false;
        }
        key = pending.front();
        pending.pop_front();
        return true;
    });
    host::set_wait_hook([&run, &call] { run.waits.push_back(take_shot(call)); });
    run.exit_code = host::run_program(edit_entry);
    // Both callbacks refer to locals of this function, so they must be removed before it returns.
    host::set_key_source(nullptr);
    host::set_wait_hook(nullptr);

    run.result = result;
    run.buffer = buffer;
    run.after = after_shot;
    run.beeps = host::beeps();
    run.keys_left = pending.size();
    return run;
}

std::string trimmed(const std::string& cells) {
    size_t end = cells.size();
    while (end > 0 && cells[end - 1] == ' ') {
        --end;
    }
    return cells.substr(0, end);
}

} // namespace edit_test
