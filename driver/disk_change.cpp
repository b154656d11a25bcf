// The disk box of an installer released on several disks: where one disk's
// part of the archive ends, the user is asked for the next disk, and its
// part is opened from the drive and directory the program was started from
// and checked to be this set's disk of that number.
#include "archive/extract.h"
#include "archive/volume.h"
#include "catalogue/messages.h"
#include "driver/install_state.h"
#include "platform.h"
#include "ui/message_box.h"
#include "ui/screen.h"

enum : uint16_t {
    PART_PATH_BYTES = 132, // a DOS path of up to 128 characters and ".NNN"
    REQUEST_BYTES = 100,   // two lines of the box
    KEY_ESCAPE = 0x1B,
};

static uint16_t append(char* text, uint16_t length, uint16_t room, const char* part) {
    while (*part != '\0' && length < room - 1) {
        text[length++] = *part++;
    }
    text[length] = '\0';
    return length;
}

// The program's path with the disk's number as its extension:
// D:\SETUP.EXE and disk 2 give D:\SETUP.002.
static void part_path(uint16_t disk, char* path) {
    const char* program = program_path();
    uint16_t length = append(path, 0, PART_PATH_BYTES - 4, program);
    uint16_t name_start = 0;
    for (uint16_t i = 0; i < length; ++i) {
        if (path[i] == '\\' || path[i] == ':') {
            name_start = static_cast<uint16_t>(i + 1);
        }
    }
    for (uint16_t i = name_start; i < length; ++i) {
        if (path[i] == '.') {
            length = i;
            break;
        }
    }
    path[length++] = '.';
    path[length++] = static_cast<char>('0' + disk / 100);
    path[length++] = static_cast<char>('0' + disk / 10 % 10);
    path[length++] = static_cast<char>('0' + disk % 10);
    path[length] = '\0';
}

// "Please insert GAME disk N", after a wrong disk below the line that says so.
static void compose_request(uint16_t disk, bool after_wrong_disk, char* text) {
    uint16_t length = 0;
    if (after_wrong_disk) {
        length = append(text, length, REQUEST_BYTES, text_of(MSG_WRONG_DISK));
        length = append(text, length, REQUEST_BYTES, "\n");
    }
    length = append(text, length, REQUEST_BYTES, text_of(MSG_INSERT_DISK));
    char number[4];
    uint16_t digits = 0;
    if (disk >= 100) {
        number[digits++] = static_cast<char>('0' + disk / 100);
    }
    if (disk >= 10) {
        number[digits++] = static_cast<char>('0' + disk / 10 % 10);
    }
    number[digits++] = static_cast<char>('0' + disk % 10);
    number[digits] = '\0';
    append(text, length, REQUEST_BYTES, number);
}

// The disk's part opened and its header checked; NO_HANDLE when the file is
// not there or belongs to another disk or set.
static int16_t open_checked(const char* path, uint16_t disk, uint32_t* part_bytes) {
    int16_t handle = dos_open_read(path);
    if (handle == NO_HANDLE) {
        return NO_HANDLE;
    }
    uint8_t header[VOLUME_HEADER_BYTES];
    if (dos_read(handle, header, VOLUME_HEADER_BYTES) == VOLUME_HEADER_BYTES &&
        volume_header_matches(header, disk, installer_settings.disk_set, part_bytes)) {
        return handle;
    }
    dos_close(handle);
    return NO_HANDLE;
}

int16_t open_disk_part(uint16_t disk, uint32_t* part_bytes) {
    // The disk that is done may be taken out: nothing stays open on it.
    dos_close(install_state.archive_handle);
    install_state.archive_handle = NO_HANDLE;
    char path[PART_PATH_BYTES];
    part_path(disk, path);
    char request[REQUEST_BYTES];
    bool wrong_disk = false;
    for (;;) {
        compose_request(disk, wrong_disk, request);
        uint8_t key = request_box(request, text_of(MSG_DISK_TITLE), text_of(MSG_DISK_KEYS));
        if (key == KEY_ESCAPE) {
            remove_unfinished_file();
            dos_set_drive(install_state.start_drive);
            exit_screen(text_of(MSG_ABORTED), ATTR_FRAME, 1);
        }
        int16_t handle = open_checked(path, disk, part_bytes);
        if (handle != NO_HANDLE) {
            install_state.archive_handle = handle;
            return handle;
        }
        wrong_disk = true;
    }
}
