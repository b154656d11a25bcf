// The installer's two sides of the archive walk (archive/entry_walk.h): the
// archive read from its own executable, and each entry becoming a file in
// the install directory with its row in the file list, the figures and the
// CRC check. What it shows goes through archive/progress.h, as figures and
// statuses: the driver draws them.
#include "archive/extract.h"

#include "archive/entry_header.h"
#include "archive/entry_walk.h"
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
// The name of the file being written while output_file is open on it.
static const char* unfinished_name;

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
    unfinished_name = nullptr;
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

// ---------------------------------------------------------------- the archive

// The executable and, on a disk set, the further disks' parts, one after
// the other (archive/volume.h).
static uint16_t read_archive(void*, uint8_t* into, uint16_t count) {
    return archive_read(into, count);
}

// What the read-ahead block holds of the entry is dropped; the rest is
// passed over.
static void skip_archive(void*, uint32_t count) {
    archive_skip(count - packed_bytes_held());
}

const ArchiveInput installer_input = {nullptr, read_archive, skip_archive};

// ---------------------------------------------------------------- the files

struct InstallFile {
    const char* install_dir;
    const char* name;
    uint32_t length;
    uint32_t done;
    uint16_t crc;
};

static bool open_file(void* context, const char* name, bool refused) {
    InstallFile& file = *static_cast<InstallFile*>(context);
    file.name = name;
    file.crc = 0;
    file.done = 0;
    bool directory = refused ? has_directory(name) : make_entry_dirs(name, file.install_dir);
    show_name(name, directory);
    output_file = refused ? nullptr : stream_open(name, "wb");
    unfinished_name = output_file != nullptr ? name : nullptr;
    return output_file != nullptr;
}

static void begin_file(void* context, uint32_t length) {
    static_cast<InstallFile*>(context)->length = length;
    show_entry_size(length);
}

// A file cut short by a full disk would look whole among the game's files:
// it is removed before the fatal box, as an interrupted install removes it.
static bool cut_short(const InstallFile& file) {
    stream_close(output_file);
    unfinished_name = nullptr;
    dos_delete(file.name);
    return false;
}

void remove_unfinished_file(void) {
    if (unfinished_name != nullptr) {
        stream_close(output_file);
        dos_delete(unfinished_name);
        unfinished_name = nullptr;
    }
}

static bool write_file(void* context, const uint8_t* bytes, uint16_t count) {
    InstallFile& file = *static_cast<InstallFile*>(context);
    if (!write_output(bytes, count, &file.crc)) {
        return cut_short(file);
    }
    file.done += count;
    show_entry_progress(file.done, file.length, count);
    return true;
}

static bool finish_file(void* context, bool complete, uint16_t* crc) {
    if (complete && !flush_output()) {
        return cut_short(*static_cast<InstallFile*>(context));
    }
    stream_close(output_file);
    unfinished_name = nullptr;
    *crc = static_cast<InstallFile*>(context)->crc;
    return true;
}

static void file_failed(void* context, EntryStatus status) {
    show_entry_failure(status);
    if (status == ENTRY_CRC_MISMATCH || status == ENTRY_SHORT_STORED || status == ENTRY_RAN_OUT) {
        dos_delete(static_cast<InstallFile*>(context)->name);
    }
}

EntryStatus extract_entry(const char* install_dir) {
    InstallFile file = {install_dir, nullptr, 0, 0, 0};
    EntryOutput output = {&file, open_file, begin_file, write_file, finish_file, file_failed};
    return walk_entry(installer_input, output, unpack_buffer);
}
