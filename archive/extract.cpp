// One archive entry becomes one file in the install directory: its row in
// the file list, the blocks of 8192 bytes, the figures and the CRC check.
#include "archive/extract.h"

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/failure.h"
#include "archive/transfer.h"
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
    SHOWN_NAME_MAX = DISPLAY_NAME_BYTES - 3, // "...XXXXXXXX.XXX"
};

uint8_t unpack_buffer[UNPACK_BUFFER_BYTES];
Stream* output_file;
static uint32_t entry_length;

static uint8_t entry_row(void) {
    return static_cast<uint8_t>(install_state.list_row + FIRST_LIST_ROW);
}

// Error texts end in the column of the percent sign.
static void show_row_text(uint16_t id) {
    const char* text = text_of(id);
    uint16_t length = static_cast<uint16_t>(strlen(text));
    put_text(static_cast<uint8_t>(ROW_TEXT_END + 1 - length), entry_row(), text, length,
             ATTR_ROW_ERROR);
}

static bool has_directory(const char* name) {
    for (const char* at = name; *at != 0; ++at) {
        if (*at == '\\') {
            return true;
        }
    }
    return false;
}

bool make_entry_dirs(const char* name) {
    char prefix[HEADER_BUFFER_BYTES];
    bool found = false;
    for (uint16_t i = 0; name[i] != 0; ++i) {
        if (name[i] != '\\') {
            continue;
        }
        found = true;
        memcpy(prefix, name, i);
        prefix[i] = 0;
        if (dos_chdir(prefix) != 0 && dos_mkdir(prefix) != 0) {
            message_box(text_of(MSG_CANT_CREATE_DIR), BOX_ERROR);
        }
        dos_chdir(install_state.install_path); // prefixes are taken from here
    }
    return found;
}

void display_name(const char* name, char* out) {
    const char* last = name;
    for (const char* at = name; *at != 0; ++at) {
        if (*at == '\\') {
            last = at + 1;
        }
    }
    out[0] = out[1] = out[2] = '.';
    uint16_t length = 3;
    while (*last != 0 && length < DISPLAY_NAME_BYTES - 1) {
        out[length++] = *last++;
    }
    out[length] = 0;
}

// Forward only, also for a count beyond the signed seek range, so a damaged
// size cannot lead the walk back to a header already read.
static void pass_over(uint32_t left) {
    while (left != 0) {
        int32_t step = left > 0x7FFFFFFFUL ? 0x7FFFFFFF : static_cast<int32_t>(left);
        dos_seek(install_state.archive_handle, step, SEEK_FROM_CURRENT);
        left -= static_cast<uint32_t>(step);
    }
}

// Stops at 65535: wrapping to 0 would announce a complete installation.
static void count_missing(void) {
    if (install_state.missing_count != 0xFFFF) {
        ++install_state.missing_count;
    }
}

void skip_entry(void) {
    pass_over(entry_header.packed_size);
    count_missing();
}

static void show_name(const char* name, bool directory) {
    char shown[DISPLAY_NAME_BYTES];
    if (directory) {
        display_name(name, shown);
    } else {
        uint16_t length = 0;
        while (name[length] != 0 && length < SHOWN_NAME_MAX) {
            shown[length] = name[length];
            ++length;
        }
        shown[length] = 0;
    }
    uint16_t length = static_cast<uint16_t>(strlen(shown));
    if (length != 0) {
        put_text(NAME_COLUMN, entry_row(), shown, length, ATTR_FRAME);
    }
}

// 0 stored, 1 compressed, -1 a method this installer does not know.
static int8_t entry_method(void) {
    const uint8_t* tag = entry_header.buffer;
    if (tag[0] != 'Z' || tag[1] != 'P' || tag[2] != 'L' || tag[3] != 'H') {
        return -1;
    }
    return tag[4] == '0' ? 0 : tag[4] == '1' ? 1 : -1;
}

// The products wrap in 32 bits, on the host as in 16-bit code, where
// unsigned long is 32 bits wide.
static void show_progress(void) {
    uint32_t done = entry_length - entry_header.unpacked_size;
    uint32_t done_100 = static_cast<uint32_t>(done * uint32_t{100});
    uint32_t total_100 = static_cast<uint32_t>(install_state.bytes_done_total * uint32_t{100});
    con_goto(DONE_COLUMN, entry_row());
    con_printf("%10lu   %3lu%", done, done_100 / entry_length);
    con_goto(OVERALL_COLUMN, OVERALL_ROW);
    con_printf("%3lu%", total_100 / uint32_t{REQUIRED_BYTES});
}

void extract_entry(void) {
    const char* name = entry_header.name;
    // A name that could leave the install directory is refused before any
    // directory of it is made, like a file that cannot be created.
    bool safe = entry_name_is_safe(name);
    bool directory = safe ? make_entry_dirs(name) : has_directory(name);
    show_name(name, directory);

    output_file = safe ? stream_open(name, "wb") : nullptr;
    if (output_file == nullptr) {
        message_box(text_of(MSG_CANT_CREATE_FILE), BOX_ERROR);
        show_row_text(MSG_NOT_EXTRACTED);
        skip_entry();
        return;
    }
    int8_t method = entry_method();
    if (method < 0) {
        message_box(text_of(MSG_CANT_UNPACK), BOX_ERROR);
        show_row_text(MSG_UNKNOWN_METHOD);
        skip_entry();
        stream_close(output_file); // the empty file stays
        return;
    }

    entry_crc = 0;
    if (method == 1) {
        decode_start();
    }
    entry_length = entry_header.unpacked_size;
    con_goto(SIZE_COLUMN, entry_row());
    con_printf("%10lu", entry_length);
    // An entry whose packed data runs out before its unpacked size is
    // damaged: nothing made up for the missing bytes is written.
    bool damaged = false;
    while (entry_header.unpacked_size != 0) {
        uint16_t count = entry_header.unpacked_size < UNPACK_BUFFER_BYTES
                             ? static_cast<uint16_t>(entry_header.unpacked_size)
                             : static_cast<uint16_t>(UNPACK_BUFFER_BYTES);
        if (method == 1) {
            decode_block(count, unpack_buffer);
            damaged = decode_overran();
        } else if (entry_header.packed_size < count) {
            damaged = true;
        } else {
            entry_header.packed_size -= count;
            if (dos_read(install_state.archive_handle, unpack_buffer, count) < count) {
                archive_failed(MSG_CANT_READ_DATA);
            }
        }
        if (damaged) {
            break;
        }
        write_output(unpack_buffer, count);
        entry_header.unpacked_size -= count;
        install_state.bytes_done_total += count;
        show_progress();
    }
    if (!damaged) {
        flush_output();
    }
    stream_close(output_file);
    // Whatever the stream used, the next header follows the declared data.
    pass_over(packed_bytes_unread());

    if (!damaged && entry_crc == entry_header.file_crc) {
        return;
    }
    message_box(text_of(MSG_FILE_CORRUPTED), BOX_ERROR);
    show_row_text(MSG_CORRUPTED_DELETED);
    dos_delete(name);
    count_missing();
}
