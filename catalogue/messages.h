// The message catalogue: every text the installer shows or writes, in slots
// whose order carries meaning (lists end at an empty slot; the critical-error
// texts are counted from a fixed slot).
#pragma once

#include <stdint.h>

enum MessageId : uint16_t {
    HIMEM_CANDIDATES = 0,  // slots 0-3, empty slot 4
    EMM386_CANDIDATES = 5, // slots 5-8, empty slot 9
    MSG_DEFAULT_PATH = 10,
    MSG_LANGUAGE_MENU = 11,
    MSG_TITLE = 12,
    MSG_COPYRIGHT_LINE = 13,
    MSG_ENTER_PATH = 14,
    MSG_UNPACKING_INTO = 15,
    MSG_FILES_HEADER = 16,
    MSG_DONE_ZERO = 17,
    MSG_DONE_PRESS_SETUP = 18,
    MSG_MISSING_PRESS_SETUP = 19,
    MSG_DONE_TYPE_TO_PLAY = 20,
    MSG_NO_SPACE = 21,
    MSG_CANT_CREATE_DIR = 22,
    MSG_CANT_OPEN_ARCHIVE = 23,
    MSG_CANT_READ_ARCHIVE = 24,
    MSG_ABORTED = 25,
    MSG_CANT_RUN_SETUP = 26,
    MSG_ERROR_TITLE = 27,
    MSG_KEY_CONTINUE = 28,
    MSG_KEY_TO_DOS = 29,
    MSG_SEE_README = 30,
    MSG_RETRY_ABORT = 31,
    MSG_RETRY_ABORT_KEYS = 32,
    MSG_FATAL_TITLE = 33,
    MSG_NOT_EXTRACTED = 34,
    MSG_UNKNOWN_METHOD = 35,
    MSG_CANT_UNPACK = 36,
    MSG_FILE_CORRUPTED = 37,
    MSG_CORRUPTED_DELETED = 38,
    MSG_CANT_CREATE_FILE = 39,
    MSG_CANT_READ_DATA = 40,
    MSG_HEADER_CORRUPTED = 41,
    MSG_CANT_WRITE = 42,
    MSG_TABLE_CORRUPTED = 43,
    MSG_NO_MEMORY = 44,
    MSG_HARDWARE_FAILED = 45,
    MSG_STATUS_READING = 46,
    MSG_STATUS_UNPACKING = 47,
    MSG_STATUS_WRITING = 48,
    MSG_DRIVE_PREFIX = 49,
    MSG_CONTACT_MAKER = 50,
    MSG_CRIT_00 = 51, // ... MSG_CRIT_15 = 66, in DOS's critical-error order
    MSG_CRIT_15 = 66,
    MAKEBOOT_LINES = 67,  // slots 67-89, empty slot 90
    MSG_INSERT_DISK = 91, // the disk's number follows
    MSG_WRONG_DISK = 92,
    MSG_DISK_TITLE = 93,
    MSG_DISK_KEYS = 94,
    CATALOGUE_SLOTS = 95,
};

// The text in slot id, or nullptr for an empty slot.
const char* msg(uint16_t id);

// The text of id as the installer shows it. Defined by the driver
// (driver/setup_main.cpp).
const char* text_of(uint16_t id);
