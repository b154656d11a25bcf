// One archive entry becomes one file in the install directory: its row in
// the file list, the blocks of 8192 bytes, the figures and the CRC check.
// What it shows goes through archive/progress.h, as figures and statuses:
// the driver draws them.
#include "archive/extract.h"

#include "archive/decoder.h"
#include "archive/entry_header.h"
#include "archive/method_tag.h"
#include "archive/progress.h"
#include "archive/transfer.h"
#include "archive/volume.h"
#include "dos_rules.h"
#include "platform.h"

enum : uint8_t {
    SHOWN_NAME_MAX = DISPLAY_NAME_BYTES - 3, // "...XXXXXXXX.XXX"
};

uint8_t unpack_buffer[UNPACK_BUFFER_BYTES];
Stream* output_file;

static bool has_directory(const char* name) {
    for (const char* at = name; *at != 0; ++at) {
        if (*at == '\\') {
            return true;
        }
    }
    return false;
}

// The directory part of the latest entry whose directories all exist
// ("SUB\DEEP"), so that the entries after it in the same directories do not
// enter or make them again. Nothing longer can exist below the install
// directory, since a DOS path is shorter than that.
enum { MADE_DIRS_BYTES = DOS_PATH_BELOW };
static char made_dirs[MADE_DIRS_BYTES];

void forget_entry_dirs(void) {
    made_dirs[0] = 0;
}

// The first length characters of name are made_dirs or a directory above it.
static bool already_made(const char* name, uint16_t length) {
    uint16_t i = 0;
    while (i < length && made_dirs[i] == name[i]) {
        ++i; // stops at the end of made_dirs at the latest: name has no 0 before length
    }
    return i == length && (made_dirs[i] == 0 || made_dirs[i] == '\\');
}

// Makes the directories of the name's path below the current directory,
// install_dir, and makes that current again; true when the name has a path.
static bool make_entry_dirs(const char* name, const char* install_dir) {
    char prefix[HEADER_BUFFER_BYTES];
    bool found = false;
    for (uint16_t i = 0; name[i] != 0; ++i) {
        if (name[i] != '\\') {
            continue;
        }
        found = true;
        if (already_made(name, i)) {
            continue;
        }
        memcpy(prefix, name, i);
        prefix[i] = 0;
        if (dos_chdir(prefix) != 0 && dos_mkdir(prefix) != 0) {
            show_directory_failure();
        } else if (i < MADE_DIRS_BYTES) {
            memcpy(made_dirs, prefix, i + 1u);
        }
        dos_chdir(install_dir); // prefixes are taken from here
    }
    return found;
}

// "..." followed by the part after the last backslash, into out (18 bytes;
// a longer part than DOS allows is cut to fit).
static void display_name(const char* name, char* out) {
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
        show_entry_name(shown, length);
    }
}

EntryStatus extract_entry(const char* install_dir) {
    const char* name = entry_header.name;
    // A name that could leave the install directory is refused before any
    // directory of it is made, like a file that cannot be created.
    bool safe = entry_name_is_safe(name);
    bool directory = safe ? make_entry_dirs(name, install_dir) : has_directory(name);
    show_name(name, directory);

    output_file = safe ? stream_open(name, "wb") : nullptr;
    if (output_file == nullptr) {
        EntryStatus status = safe ? ENTRY_CANT_CREATE : ENTRY_REFUSED_NAME;
        show_entry_failure(status);
        archive_skip(entry_header.packed_size);
        return status;
    }
    EntryMethod method = entry_method_of(entry_header.buffer);
    if (method == ENTRY_METHOD_UNKNOWN) {
        show_entry_failure(ENTRY_UNKNOWN_METHOD);
        archive_skip(entry_header.packed_size);
        stream_close(output_file); // the empty file stays
        return ENTRY_UNKNOWN_METHOD;
    }

    uint16_t crc = 0;
    if (method == ENTRY_METHOD_LH5) {
        decode_start();
    }
    uint32_t entry_length = entry_header.unpacked_size;
    show_entry_size(entry_length);
    // An entry whose packed data runs out before its unpacked size is
    // damaged: nothing made up for the missing bytes is written.
    EntryStatus status = ENTRY_INSTALLED;
    while (entry_header.unpacked_size != 0) {
        uint16_t count = entry_header.unpacked_size < UNPACK_BUFFER_BYTES
                             ? static_cast<uint16_t>(entry_header.unpacked_size)
                             : static_cast<uint16_t>(UNPACK_BUFFER_BYTES);
        if (method == ENTRY_METHOD_LH5) {
            DecodeStatus decoded = decode_block(count, unpack_buffer);
            if (decoded == DECODE_BROKEN_TABLE) {
                return ENTRY_BROKEN_TABLE;
            }
            if (decoded == DECODE_RAN_OUT) {
                status = ENTRY_RAN_OUT;
                break;
            }
        } else if (entry_header.packed_size < count) {
            status = ENTRY_SHORT_STORED;
            break;
        } else {
            entry_header.packed_size -= count;
            if (archive_read(unpack_buffer, count) < count) {
                return ENTRY_READ_FAILED;
            }
        }
        if (!write_output(unpack_buffer, count, &crc)) {
            return ENTRY_WRITE_FAILED;
        }
        entry_header.unpacked_size -= count;
        show_entry_progress(entry_length - entry_header.unpacked_size, entry_length, count);
    }
    if (status == ENTRY_INSTALLED && !flush_output()) {
        return ENTRY_WRITE_FAILED;
    }
    stream_close(output_file);
    // Whatever the stream used, the next header follows the declared data.
    archive_skip(packed_bytes_unread());

    if (status == ENTRY_INSTALLED && crc != entry_header.file_crc) {
        status = ENTRY_CRC_MISMATCH;
    }
    if (status != ENTRY_INSTALLED) {
        show_entry_failure(status);
        dos_delete(name);
    }
    return status;
}
