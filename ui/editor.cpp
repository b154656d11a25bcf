// The masked single-line editor: one heap copy of the text, a cursor over the
// mask, and a full redraw of the visible field after every key.
#include "ui/editor.h"

#include "catalogue/messages.h"
#include "platform.h"
#include "ui/message_box.h"
#include "ui/screen.h"

enum : uint16_t {
    SHAPE_OVERWRITE = 0x0607, // underline
    SHAPE_INSERT = 0x0014,    // block
    BEEP_INSERT_FULL_HZ = 2000,
    BEEP_REQUIRED_HZ = 1000,
    BEEP_MS = 250,
};

// State of the one edit in progress.
struct EditState {
    // Borrowed from the caller's field, so it must outlive the edit.
    const char* mask;
    // Holds len + 1 bytes; edit_field allocates it and finish_edit frees it.
    char* work_text;
    uint16_t len;
    // Marks a placeholder not typed yet; a typed space is a different thing until the edit is
    // finished.
    char blank;
    uint16_t cursor;      // position in the mask of the next key's effect
    uint16_t text_end;    // one past the last filled placeholder: where End goes
    uint16_t typed_count; // typed, less deletions that moved the cursor back
    bool insert_mode;
    uint16_t mode;
    uint16_t echo;
    uint8_t column;
    uint8_t row;
    uint8_t width;
};

// There is one instance, so edits cannot nest; the helpers below work on it and rely on edit_field
// having filled it in.
static EditState edit;

// Position shown in the field's first column; each call's first redraw sets it.
static uint16_t first_visible;

static bool is_upper(uint8_t ch) {
    return ch >= 'A' && ch <= 'Z';
}
static bool is_lower(uint8_t ch) {
    return ch >= 'a' && ch <= 'z';
}
static bool is_letter(uint8_t ch) {
    return is_upper(ch) || is_lower(ch);
}
static bool is_digit(uint8_t ch) {
    return ch >= '0' && ch <= '9';
}
// The case conversions below leave these bytes as they are.
static bool is_accented(uint8_t ch) {
    return ch >= 0x80 && ch <= 0x9A;
}

static uint8_t to_upper(uint8_t ch) {
    return is_lower(ch) ? static_cast<uint8_t>(ch - 0x20) : ch;
}
static uint8_t to_lower(uint8_t ch) {
    return is_upper(ch) ? static_cast<uint8_t>(ch + 0x20) : ch;
}

// Tests the class first and converts the case after: 'b' under 'X' is stored as 'B', while '7' is
// refused there but taken under 'A'.
uint8_t accept_char(uint8_t ch, uint8_t mask_ch) {
    if (ch == 0) {
        return 0;
    }
    const bool word = is_letter(ch) || is_digit(ch) || ch == ' ';
    const bool printable = ch >= 0x20 && ch <= 0x7F;
    switch (mask_ch) {
    case '9':
        return is_digit(ch) ? ch : 0;
    case 'X':
        return is_letter(ch) || ch == ' ' ? to_upper(ch) : 0;
    case 'x':
        return is_letter(ch) || ch == ' ' || is_accented(ch) ? to_lower(ch) : 0;
    case 'A':
        return word ? to_upper(ch) : 0;
    case 'a':
        return word || is_accented(ch) ? to_lower(ch) : 0;
    case 'S':
        return printable ? to_upper(ch) : 0;
    case 's':
        return printable ? to_lower(ch) : 0;
    case 'W':
    case 'w':
        return word || is_accented(ch) ? ch : 0;
    default:
        return 0;
    }
}

// A placeholder's class is its letter regardless of case; literals have none.
static uint8_t class_of(uint8_t mask_ch) {
    switch (mask_ch) {
    case '9':
    case 'X':
    case 'A':
    case 'S':
    case 'W':
        return mask_ch;
    case 'x':
    case 'a':
    case 's':
    case 'w':
        // Folding the case makes neighbours such as "Xx" one group, so characters can shift
        // between them.
        return to_upper(mask_ch);
    default:
        return 0;
    }
}

static uint8_t mask_at(uint16_t k) {
    return static_cast<uint8_t>(edit.mask[k]);
}
static uint8_t text_at(uint16_t k) {
    return static_cast<uint8_t>(edit.work_text[k]);
}
// Positions past the mask have class 0, which ends a group at the mask's end.
static uint8_t class_at(uint16_t k) {
    return k < edit.len ? class_of(mask_at(k)) : 0;
}
static bool is_placeholder(uint16_t k) {
    return class_at(k) != 0;
}
// A space counts as empty too, so an insertion may push text over a space in the group's last
// cell.
static bool is_empty(uint16_t k) {
    return edit.work_text[k] == edit.blank || edit.work_text[k] == ' ';
}

// The first placeholder at or after from; the mask's length when none.
static uint16_t next_placeholder(uint16_t from) {
    while (from < edit.len && !is_placeholder(from)) {
        ++from;
    }
    return from;
}

// The last placeholder before from; from itself when none.
static uint16_t prev_placeholder(uint16_t from) {
    for (uint16_t k = from; k > 0; --k) {
        if (is_placeholder(static_cast<uint16_t>(k - 1))) {
            return static_cast<uint16_t>(k - 1);
        }
    }
    return from;
}

// Checks a character again for the cell it moves to: 'A' moved from 'X' to 'x' becomes 'a', and an
// accented letter moved from 'x' to 'X' is refused and leaves a blank.
static char fit(uint8_t ch, uint16_t k) {
    const uint8_t stored = accept_char(ch, mask_at(k));
    return stored != 0 ? static_cast<char>(stored) : edit.blank;
}

// Position 0 is never examined, so a text holding only the drive letter
// starts the cursor on it.
static uint16_t find_text_end() {
    // With an empty mask k starts at 65535, and the test against len ends the loop at once.
    for (uint16_t k = static_cast<uint16_t>(edit.len - 1); k >= 1 && k < edit.len; --k) {
        if (is_placeholder(k) && !is_empty(k)) {
            return static_cast<uint16_t>(k + 1);
        }
    }
    return 0;
}

// Position k must be a placeholder: from a literal the loop could run past the mask, where each
// class is 0 as well, and never stop. In "99/99" the groups are 0 to 1 and 3 to 4.
static uint16_t group_end(uint16_t k) {
    const uint8_t group = class_at(k);
    while (class_at(static_cast<uint16_t>(k + 1)) == group) {
        ++k;
    }
    return k;
}

static uint16_t group_start(uint16_t k) {
    const uint8_t group = class_at(k);
    while (k > 0 && class_at(static_cast<uint16_t>(k - 1)) == group) {
        --k;
    }
    return k;
}

// Holds up the edit until the tone is over.
static void beep(uint16_t frequency_hz) {
    speaker_on(frequency_hz);
    delay_ms(BEEP_MS);
    speaker_off();
}

// Puts the literals back in their places along with the blanks. Resetting typed_count makes a
// required field count as untouched again.
static void clear_field() {
    for (uint16_t k = 0; k < edit.len; ++k) {
        edit.work_text[k] = is_placeholder(k) ? edit.blank : edit.mask[k];
    }
    edit.work_text[edit.len] = '\0';
    edit.cursor = next_placeholder(0);
    edit.text_end = edit.cursor;
    edit.typed_count = 0;
}

// Opens a cell at the cursor inside its group for c; false (nothing
// changed) when the group's last position is taken.
static bool insert_shift(char c) {
    const uint16_t at = edit.cursor;
    const uint16_t last = group_end(at);
    // With no cell to the right in the group, the character can only go into an empty cell.
    if (last == at) {
        if (!is_empty(at)) {
            return false;
        }
        edit.work_text[at] = c;
        return true;
    }
    // Shifting would push this character out of the group, so the insertion is refused even if
    // there are gaps further left.
    if (!is_empty(last)) {
        return false;
    }
    // Runs from the right so that each cell is read before it is overwritten: inserting C at the
    // start of "AB__" gives "CAB_", and text_end moves from 2 to 3.
    for (uint16_t to = last; to > at; --to) {
        if (edit.text_end == to) {
            edit.text_end = static_cast<uint16_t>(to + 1);
        }
        const uint16_t from = static_cast<uint16_t>(to - 1);
        // Blanks and spaces are copied unchecked, since accept_char could refuse them or take a
        // blank for typed text.
        edit.work_text[to] = is_empty(from) ? edit.work_text[from] : fit(text_at(from), to);
    }
    edit.work_text[at] = c;
    return true;
}

// Removes the character before position and closes the gap inside the
// group; the previous placeholder of another group is only blanked.
static void delete_shift(uint16_t position) {
    if (position == 0) {
        return;
    }
    // The walk back over literals may pull text_end along; this value undoes that when no
    // placeholder is found.
    const uint16_t saved_end = edit.text_end;
    uint16_t gone = position; // becomes the placeholder whose character goes
    // With mask "X:X" and both position and text_end at 2, the walk passes the colon and ends with
    // gone and text_end at 0.
    do {
        if (edit.text_end == gone) {
            edit.text_end = static_cast<uint16_t>(gone - 1);
        }
        --gone;
    } while (gone > 0 && !is_placeholder(gone));
    if (!is_placeholder(gone)) {
        edit.text_end = saved_end;
        return;
    }
    edit.cursor = gone;
    // The character removed was the last of the text, so nothing follows to close up.
    if (edit.text_end == gone) {
        edit.work_text[gone] = edit.blank;
        return;
    }
    const uint8_t group = class_at(gone);
    if (group != class_at(position)) {
        edit.work_text[gone] = edit.blank;
        return;
    }
    // Deleting B from "ABCD" moves C and D one cell left and blanks the last, giving "ACD_".
    uint16_t from = static_cast<uint16_t>(gone + 1);
    while (from < edit.text_end && class_at(from) == group) {
        const uint16_t to = static_cast<uint16_t>(from - 1);
        edit.work_text[to] = fit(text_at(from), to);
        ++from;
    }
    // text_end shrinks only if the text stops in this group; text in later groups stays where it
    // is.
    if (edit.text_end == from) {
        edit.text_end = static_cast<uint16_t>(from - 1);
    }
    edit.work_text[from - 1] = edit.blank;
}

// Numbers are right-justified: the digits of the group first..last up to the
// first blank at or after the cursor (from one before it) move to the
// group's end, zero-filled.
static void finish_digits(uint16_t cursor, uint16_t first, uint16_t last) {
    // Typing leaves the cursor one past the last digit, so the search starts on that digit: "7" in
    // "999" with the cursor at 1 finds the blank at 1, shifts by 2 and ends as "007".
    uint16_t blank_at = cursor > first ? static_cast<uint16_t>(cursor - 1) : cursor;
    while (blank_at <= last && edit.work_text[blank_at] != edit.blank) {
        ++blank_at;
    }
    const uint16_t last_digit = blank_at > first ? static_cast<uint16_t>(blank_at - 1) : first;
    const uint16_t count = static_cast<uint16_t>(last_digit - first + 1);
    const uint16_t shift = static_cast<uint16_t>(last - last_digit);
    // Copies from the right because source and target can overlap. A group with nothing typed
    // counts as one blank digit and becomes all zeros.
    for (uint16_t i = count; i > 0; --i) {
        const uint16_t from = static_cast<uint16_t>(first + i - 1);
        const char ch = edit.work_text[from];
        edit.work_text[from + shift] = ch == edit.blank ? '0' : ch;
    }
    for (uint16_t k = first; k < first + shift; ++k) {
        edit.work_text[k] = '0';
    }
}

// Completes the group of position (from there on) and returns the position
// after the group.
static uint16_t finish_group(uint16_t position) {
    const uint16_t last = group_end(position);
    if (class_at(position) == '9') {
        finish_digits(position, group_start(position), last);
    } else {
        // Turns the blanks behind the last typed character into spaces, which finish_edit can
        // trim. When position is 0, k wraps to 65535 after the first cell and the test against
        // last ends the loop.
        for (uint16_t k = last; k >= position && k <= last; --k) {
            if (edit.work_text[k] != edit.blank) {
                break;
            }
            edit.work_text[k] = ' ';
        }
    }
    return static_cast<uint16_t>(last + 1);
}

static char shown_at(uint16_t k) {
    // A field wider than its mask is padded with spaces.
    if (k >= edit.len) {
        return ' ';
    }
    if (edit.echo == EDIT_SHOW_TEXT) {
        return edit.work_text[k];
    }
    // Literals and blanks stay readable under an echo character; only typed characters are hidden.
    if (!is_placeholder(k)) {
        return edit.mask[k];
    }
    return edit.work_text[k] == edit.blank ? edit.blank : static_cast<char>(edit.echo);
}

static void redraw_field(uint16_t key) {
    const uint16_t cursor = edit.cursor;
    const uint16_t last_column = static_cast<uint16_t>(edit.width - 1);
    // These keys set the scroll position afresh from the cursor, whatever it was before; the
    // others scroll just far enough to keep the cursor in view.
    if (key == KEY_HOME || key == KEY_CTRL_Y || key == KEY_END) {
        first_visible = cursor < edit.width ? 0 : static_cast<uint16_t>(cursor - last_column);
    } else if (cursor <= first_visible) {
        first_visible = cursor;
    } else if (cursor - first_visible > last_column) {
        // Puts the cursor in the last column: width 10 and cursor 12 give a first position of 3.
        first_visible = static_cast<uint16_t>(cursor - last_column);
    }
    con_goto(edit.column, edit.row);
    for (uint16_t i = 0; i < edit.width; ++i) {
        con_printf("%c", static_cast<uint8_t>(shown_at(static_cast<uint16_t>(first_visible + i))));
    }
    con_goto(static_cast<uint8_t>(edit.column + cursor - first_visible), edit.row);
}

// Returns EDIT_AUTO_EXIT when the character filled the last placeholder in
// that mode, else 0.
static uint16_t type_char(uint8_t ch) {
    // On a literal or at the mask's end nothing is accepted, so the cursor cannot write over
    // either.
    const uint8_t c = accept_char(ch, mask_at(edit.cursor));
    if (c == 0) {
        return 0;
    }
    // Overwriting, or adding at the end of the text, needs no shift. text_end is not touched here;
    // edit_field raises it before the next key.
    if (!edit.insert_mode || edit.cursor == edit.text_end) {
        edit.work_text[edit.cursor] = static_cast<char>(c);
        ++edit.cursor;
        ++edit.typed_count;
    } else if (insert_shift(static_cast<char>(c))) {
        ++edit.cursor;
        ++edit.typed_count;
    } else {
        beep(BEEP_INSERT_FULL_HZ);
    }
    // Without auto exit the cursor stays right behind the character, perhaps on a literal, where
    // typing is ignored until Enter moves on to the next group.
    if (edit.mode != EDIT_AUTO_EXIT) {
        return 0;
    }
    edit.cursor = next_placeholder(edit.cursor);
    return edit.cursor == edit.len ? EDIT_AUTO_EXIT : 0;
}

static void backspace() {
    const uint16_t before = edit.cursor;
    delete_shift(edit.cursor);
    // An unmoved cursor means nothing was deleted. Loaded text is not in the count, so deleting it
    // could otherwise take the count below zero.
    if (edit.cursor != before && edit.typed_count > 0) {
        --edit.typed_count;
    }
}

static void set_shape_for_mode() {
    bios_set_cursor_shape(edit.insert_mode ? SHAPE_INSERT : SHAPE_OVERWRITE);
}

// Zero tells edit_field to go on, so a key whose flag is not set is ignored.
static uint16_t exit_by_flag(uint16_t key, uint16_t exit_flags, uint16_t flag) {
    return (exit_flags & flag) != 0 ? key : 0;
}

// Handles one key; returns the edit's result when the key ends it, else 0.
static uint16_t handle_key(uint16_t key, uint16_t exit_flags) {
    switch (key) {
    case KEY_ESC:
        return exit_by_flag(key, exit_flags, EXIT_ON_ESC);
    case KEY_TAB:
        return exit_by_flag(key, exit_flags, EXIT_ON_TAB);
    case KEY_UP:
        return exit_by_flag(key, exit_flags, EXIT_ON_UP);
    case KEY_DOWN:
        return exit_by_flag(key, exit_flags, EXIT_ON_DOWN);
    case KEY_BACKSPACE:
        backspace();
        return 0;
    case KEY_DEL:
        if (is_placeholder(edit.cursor)) {
            // Steps over the character so that backspace removes it and brings the cursor back to
            // where it was.
            ++edit.cursor;
            backspace();
        }
        return 0;
    case KEY_CTRL_Y:
        clear_field();
        return 0;
    case KEY_HOME:
        edit.cursor = next_placeholder(0);
        return 0;
    case KEY_END:
        if (edit.cursor < edit.text_end) {
            edit.cursor = next_placeholder(edit.text_end);
        }
        return 0;
    case KEY_RIGHT:
        // The cursor cannot move right beyond the text.
        if (edit.cursor < edit.text_end) {
            ++edit.cursor;
            // In the middle of the text literals are skipped; at its end the cursor skips them
            // only with auto exit.
            if (edit.mode == EDIT_AUTO_EXIT || edit.cursor < edit.text_end) {
                edit.cursor = next_placeholder(edit.cursor);
            }
        }
        return 0;
    case KEY_LEFT:
        if (edit.cursor > 0) {
            edit.cursor = prev_placeholder(edit.cursor);
        }
        return 0;
    case KEY_INS:
        edit.insert_mode = !edit.insert_mode;
        set_shape_for_mode();
        return 0;
    case KEY_ENTER:
        // Enter completes one group at a time: in "99/99", "7" and Enter give "07" with the cursor
        // on the second group, and the edit can end only once no placeholder is left.
        if (is_placeholder(edit.cursor)) {
            edit.cursor = finish_group(edit.cursor);
        }
        edit.cursor = next_placeholder(edit.cursor);
        return edit.cursor == edit.len ? exit_by_flag(key, exit_flags, EXIT_ON_ENTER) : 0;
    default:
        // Keys without a character, such as F1, have a low byte of zero.
        if ((key & 0xFF) == 0) {
            return 0;
        }
        return type_char(static_cast<uint8_t>(key & 0xFF));
    }
}

static void load_text(const char* buffer, uint16_t init) {
    clear_field();
    if (init == EDIT_START_EMPTY) {
        redraw_field(KEY_HOME);
        return;
    }
    for (uint16_t k = 0; k < edit.len && buffer[k] != '\0'; ++k) {
        // The text is copied without checks, literals included, so it has to line up with the mask
        // already; cells beyond a shorter text stay blank.
        edit.work_text[k] = buffer[k];
    }
    // The cursor goes to the first placeholder behind the text, and text_end goes with it over any
    // literals between.
    edit.cursor = next_placeholder(find_text_end());
    edit.text_end = edit.cursor;
    redraw_field(KEY_END);
}

// Completes every group, shows the result and hands it to the caller
// without its trailing spaces.
static void finish_edit(char* buffer, uint16_t saved_shape) {
    bios_set_cursor_shape(saved_shape);
    // Runs after every ending, Esc included. finish_group returns a position beyond its group, so
    // the loop moves on until next_placeholder finds none.
    uint16_t position = 0;
    for (;;) {
        position = next_placeholder(position);
        if (position == edit.len) {
            break;
        }
        position = finish_group(position);
    }
    edit.cursor = edit.len;
    redraw_field(0);
    uint16_t end = edit.len;
    // Only spaces are trimmed; a literal of another kind at the end of the mask stays.
    while (end > 0 && edit.work_text[end - 1] == ' ') {
        --end;
    }
    edit.work_text[end] = '\0';
    // Copies the terminator too, so the buffer needs room for the mask's length plus one.
    memcpy(buffer, edit.work_text, end + 1u);
    heap_free(edit.work_text);
    edit.work_text = nullptr;
}

uint16_t edit_field(const EditField& field, char* buffer) {
    const char* mask = field.mask;
    edit.mask = mask;
    edit.len = static_cast<uint16_t>(strlen(mask));
    edit.work_text = static_cast<char*>(heap_alloc(static_cast<uint16_t>(edit.len + 1)));
    if (edit.work_text == nullptr) {
        message_box(text_of(MSG_NO_MEMORY), BOX_FATAL);
        return KEY_ESC; // not reached: a fatal box ends the program
    }
    uint16_t saved_shape = 0;
    uint16_t position = 0;
    // The shape must be read before set_shape_for_mode changes it, so that finish_edit can restore
    // it.
    bios_get_cursor(&saved_shape, &position);
    edit.insert_mode = false;
    set_shape_for_mode();
    edit.blank = field.blank;
    edit.mode = field.end;
    edit.echo = field.echo;
    edit.column = field.column;
    edit.row = field.row;
    edit.width = field.width;
    // Comes after the settings above, because it fills in the blanks and draws the field at once.
    load_text(buffer, field.start);

    uint16_t result = 0;
    while (result == 0) {
        const uint16_t key = read_key();
        // Done before each key, so that moving left or deleting starts from the true end of what
        // was typed.
        if (edit.text_end < edit.cursor) {
            edit.text_end = edit.cursor;
        }
        result = handle_key(key, field.exit_flags);
        // Loaded text does not count as typed, and the rule holds for any key that would end the
        // edit, Esc as well as Enter.
        if (result != 0 && field.required == EDIT_REQUIRED && edit.typed_count == 0) {
            beep(BEEP_REQUIRED_HZ);
            clear_field();
            result = 0;
        }
        redraw_field(result == EDIT_AUTO_EXIT ? result : key);
    }
    finish_edit(buffer, saved_shape);
    return result;
}
