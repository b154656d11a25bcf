// The unpack screen's file box as the archive walk fills it
// (archive/progress.h): a row for each entry at list_row, the overall
// figure above the box, the status word on its bottom edge, and the
// installer's count of entries that did not reach the disk.
#include "driver/file_list.h"

#include "archive/progress.h"
#include "catalogue/messages.h"
#include "driver/install_state.h"
#include "platform.h"
#include "ui/message_box.h"
#include "ui/screen.h"

enum : uint8_t {
    FIRST_LIST_ROW = 8,
    NAME_COLUMN = 17,
    SIZE_COLUMN = 32,
    DONE_COLUMN = 46,
    ROW_TEXT_END = 62,
    OVERALL_COLUMN = 36,
    OVERALL_ROW = 5,
    STATUS_ROW = 17,
    EDGE_COLUMN = 16,
};

enum : uint16_t { EDGE_CELLS = 50, EDGE_CELL = 0x1ECD };

static uint8_t entry_row(void) {
    return static_cast<uint8_t>(install_state.list_row + FIRST_LIST_ROW);
}

void show_entry_name(const char* shown, uint16_t length) {
    put_text(NAME_COLUMN, entry_row(), shown, length, ATTR_FRAME);
}

void show_entry_size(uint32_t length) {
    con_printf_at(SIZE_COLUMN, entry_row(), "%10lu", length);
}

// One decimal digit of a fraction: 10 * *rest / whole with *rest below
// whole, leaving the new rest. Ten additions modulo whole, counting the
// wraps, so that nothing passes 32 bits.
static uint32_t next_digit(uint32_t* rest, uint32_t whole) {
    uint32_t digit = 0, sum = 0;
    for (uint8_t i = 0; i < 10; ++i) {
        if (sum >= whole - *rest) {
            sum -= whole - *rest;
            ++digit;
        } else {
            sum += *rest;
        }
    }
    *rest = sum;
    return digit;
}

uint32_t percent_of(uint32_t part, uint32_t whole) {
    if (whole == 0) {
        return 0;
    }
    if (part <= 0xFFFFFFFFu / 100) {
        return part * 100 / whole; // the same figure in one division
    }
    uint32_t rest = part % whole;
    uint32_t tens = next_digit(&rest, whole);
    return part / whole * 100 + tens * 10 + next_digit(&rest, whole);
}

// The overall figure counts against what the entries add up to, as the
// packer recorded it in the settings. A record whose total is short of the
// entries' sum (a damaged or hand-made one) still never shows more than
// 100 %, nor a row of digits over "Done".
static uint32_t overall_percent(void) {
    uint32_t total = installer_settings.total_bytes;
    if (install_state.bytes_done_total >= total) {
        return 100;
    }
    return percent_of(install_state.bytes_done_total, total);
}

void show_entry_progress(uint32_t done, uint32_t length, uint16_t block) {
    install_state.bytes_done_total += block;
    con_printf_at(DONE_COLUMN, entry_row(), "%10lu   %3lu%", done, percent_of(done, length));
    con_printf_at(OVERALL_COLUMN, OVERALL_ROW, "%3lu%", overall_percent());
}

// Row texts end in the column of the percent sign.
static void show_row_text(uint16_t message) {
    const char* text = text_of(message);
    uint16_t length = static_cast<uint16_t>(strlen(text));
    put_text(static_cast<uint8_t>(ROW_TEXT_END + 1 - length), entry_row(), text, length,
             ATTR_ROW_ERROR);
}

// Stops at 65535: wrapping to 0 would announce a complete installation.
static void count_missing(void) {
    if (install_state.missing_count != 0xFFFF) {
        ++install_state.missing_count;
    }
}

void show_entry_failure(EntryStatus status) {
    uint16_t box = MSG_FILE_CORRUPTED, row = MSG_CORRUPTED_DELETED;
    if (status == ENTRY_REFUSED_NAME || status == ENTRY_CANT_CREATE) {
        box = MSG_CANT_CREATE_FILE;
        row = MSG_NOT_EXTRACTED;
    } else if (status == ENTRY_UNKNOWN_METHOD) {
        box = MSG_CANT_UNPACK;
        row = MSG_UNKNOWN_METHOD;
    }
    message_box(text_of(box), BOX_ERROR);
    show_row_text(row);
    count_missing();
}

void show_directory_failure(void) {
    message_box(text_of(MSG_CANT_CREATE_DIR), BOX_ERROR);
}

void show_status(const char* word, uint8_t attribute) {
    fill_cells(EDGE_COLUMN, STATUS_ROW, EDGE_CELLS, EDGE_CELL);
    if (word != nullptr) {
        put_centered(STATUS_ROW, word, attribute);
    }
}

void show_busy(uint16_t word) {
    show_status(text_of(word), word == MSG_STATUS_UNPACKING ? ATTR_FRAME : ATTR_BLINK_FRAME);
}
