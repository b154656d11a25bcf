// The installation sequence: start-up, the path prompt, the unpack phase and
// the way out. Every end goes through exit_screen, directly or by way of a
// fatal message box.
#include "driver/install_state.h"

#include "archive/crc16.h"
#include "archive/entry_header.h"
#include "archive/extract.h"
#include "archive/mz_image.h"
#include "archive/transfer.h"
#include "archive/volume.h"
#include "catalogue/messages.h"
#include "driver/boot_files.h"
#include "driver/critical_error.h"
#include "driver/file_list.h"
#include "dos_rules.h"
#include "music/fm_player.h"
#include "platform.h"
#include "ui/editor.h"
#include "ui/message_box.h"
#include "ui/screen.h"

InstallState install_state;

enum : uint8_t {
    MASK_LENGTH = DOS_TYPED_PATH_MAX,
    FIELD_COLUMN = 7,
    FIELD_ROW = 4,
    FIELD_WIDTH = 68,
    PATH_TEXT_START = 3, // behind "X:\"
    FILES_HEADER_COLUMN = 19,
    LAST_LIST_ROW = 8,
    MUSIC_VOLUME = 63,
};

enum : uint16_t {
    BLANK_FRAME_CELL = 0x1E20,
    BACKGROUND_CELLS = 23 * 80, // rows 2 to 24
    // DOS keeps the path behind the environment; a longer one would only be
    // cut in the fatal text.
    PROGRAM_PATH_MAX = DOS_PROGRAM_PATH_MAX,
    FATAL_TEXT_BYTES = 80 + PROGRAM_PATH_MAX,
};

// The settings record's path room (the catalogue depends on nothing) is
// the path a user may type.
static_assert(uint16_t{SETTINGS_PATH_MAX} == uint16_t{DOS_TYPED_PATH_MAX});
static_assert(uint16_t{DOS_INSTALL_PATH_MAX} < uint16_t{INSTALL_PATH_BYTES});

static char path_mask[MASK_LENGTH + 1];

static uint16_t text_length(const char* text) {
    return static_cast<uint16_t>(strlen(text));
}

const char* text_of(uint16_t id) {
    return msg(id);
}

// A record the packer did not make whole is refused before anything is
// drawn or any drive touched: its texts would run over the buffers they are
// copied into. The text goes to the console at the DOS prompt's cursor.
static void check_settings(void) {
    if (!settings_record_is_sound(installer_settings)) {
        con_put_chars(reinterpret_cast<const uint8_t*>(SETTINGS_DAMAGED_TEXT),
                      text_length(SETTINGS_DAMAGED_TEXT));
        dos_exit(SETTINGS_DAMAGED_EXIT);
    }
}

static void start_up(void) {
    check_settings();
    path_mask[0] = 'X';
    path_mask[1] = ':';
    path_mask[2] = '\\';
    memset(path_mask + PATH_TEXT_START, 'S', MASK_LENGTH - PATH_TEXT_START);
    path_mask[MASK_LENGTH] = '\0';

    install_state.archive_handle = NO_HANDLE;

    init_video();
    save_cursor();
    hide_cursor();
    fill_cells(1, 1, 80, BLANK_FRAME_CELL);
    fill_cells(1, 2, BACKGROUND_CELLS, BACKGROUND_CELL);
    fill_cells(1, 25, 80, BLANK_FRAME_CELL);
    put_centered(1, text_of(MSG_TITLE), ATTR_FRAME);
    put_text(1, 25, text_of(MSG_COPYRIGHT_LINE), 80, ATTR_FRAME);

    // Bounded by the path's room whatever the record says.
    const char* default_path = text_of(MSG_DEFAULT_PATH);
    uint16_t path_length = text_length(default_path);
    if (path_length > SETTINGS_PATH_MAX) {
        path_length = SETTINGS_PATH_MAX;
    }
    memcpy(install_state.install_path, default_path, path_length);
    install_state.install_path[path_length] = '\0';

    // The heap lies inside the program's own memory block, so the blocks
    // DOS grants here never take room from it.
    transfer.read_block = dos_alloc_block();
    transfer.write_block = transfer.read_block != 0 ? dos_alloc_block() : 0;

    draw_box(5, 3, 76, 5, FRAME_DOUBLE, ATTR_FRAME);
    put_centered(3, text_of(MSG_ENTER_PATH), ATTR_FRAME);
    con_set_attr(ATTR_CONSOLE);
    dos_set_critical_handler(critical_error_handler);
    install_state.start_drive = dos_get_drive();
    // An installer without music leaves the FM chip alone altogether.
    install_state.music_present =
        (installer_settings.flags & SETTINGS_MUSIC) != 0 ? fm_detect() : 0;
}

// Creates every directory along the path, which ends with a backslash.
// Results are ignored: directories that already exist are normal.
static void create_directory_chain(char* path) {
    uint16_t length = text_length(path);
    char* at = path + (length < PATH_TEXT_START ? length : uint16_t{PATH_TEXT_START});
    while (*at != '\0') {
        while (*at != '\0' && *at != '\\') {
            ++at;
        }
        if (*at == '\0') {
            break;
        }
        *at = '\0';
        dos_mkdir(path);
        *at = '\\';
        ++at;
    }
}

// Returns once the accepted path's directory is current; Esc ends the
// program.
static const EditField PATH_FIELD = {
    .mask = path_mask,
    .column = FIELD_COLUMN,
    .row = FIELD_ROW,
    .width = FIELD_WIDTH,
    .blank = ' ',
    .end = EDIT_AUTO_EXIT,
    .echo = EDIT_SHOW_TEXT,
    .required = EDIT_OPTIONAL,
    .start = EDIT_START_FILLED,
    .exit_flags = EXIT_ON_ESC | EXIT_ON_ENTER,
};

static void prompt_for_path(void) {
    char* path = install_state.install_path;
    for (;;) {
        restore_cursor();
        uint16_t key = edit_field(PATH_FIELD, path);
        hide_cursor();
        if (key == KEY_ESC) {
            dos_set_drive(install_state.start_drive);
            exit_screen(text_of(MSG_ABORTED), ATTR_FRAME, 1);
        }

        uint16_t length = text_length(path);
        if (length == 0 || path[length - 1] != '\\') {
            path[length++] = '\\';
            path[length] = '\0';
        }

        dos_set_drive(static_cast<uint16_t>(static_cast<uint8_t>(path[0]) - 64));
        install_state.install_drive = dos_get_drive();

        if (dos_free_bytes() < installer_settings.required_bytes) {
            message_box(text_of(MSG_NO_SPACE), BOX_ERROR);
            continue;
        }

        create_directory_chain(path);
        path[length - 1] = '\0';
        if (dos_chdir(path) != 0) {
            message_box(text_of(MSG_CANT_CREATE_DIR), BOX_ERROR);
            continue;
        }
        return;
    }
}

static void draw_unpack_screen(void) {
    draw_box(5, 3, 76, 5, FRAME_DOUBLE, ATTR_FRAME);
    put_centered(4, install_state.install_path, ATTR_FRAME);
    put_centered(3, text_of(MSG_UNPACKING_INTO), ATTR_FRAME);
    put_centered(5, text_of(MSG_DONE_ZERO), ATTR_FRAME);
    draw_box(15, 7, 66, 17, FRAME_DOUBLE, ATTR_FRAME);
    const char* files_header = text_of(MSG_FILES_HEADER);
    put_text(FILES_HEADER_COLUMN, 7, files_header, text_length(files_header), ATTR_FRAME);
    install_state.list_row = 0;
    put_centered(17, text_of(MSG_STATUS_READING), ATTR_BLINK_FRAME);
}

[[noreturn]] static void cannot_open_archive(const char* program) {
    char text[FATAL_TEXT_BYTES];
    const char* prefix = text_of(MSG_CANT_OPEN_ARCHIVE);
    uint16_t length = text_length(prefix);
    memcpy(text, prefix, length);
    for (uint16_t i = 0; program[i] != '\0' && i < PROGRAM_PATH_MAX; ++i) {
        text[length++] = program[i];
    }
    text[length] = '\0';
    message_box(text, BOX_FATAL);
    dos_exit(1); // not reached: the fatal box ends the program
}

// Opens the executable and leaves it at the first entry header, right
// behind the load image.
static void open_archive(void) {
    const char* program = program_path();
    install_state.archive_handle = dos_open_read(program);
    if (install_state.archive_handle == NO_HANDLE) {
        cannot_open_archive(program);
    }

    uint8_t header[MZ_HEADER_BYTES] = {};
    int32_t rewound = dos_seek(install_state.archive_handle, 0, SEEK_FROM_START);
    uint16_t got = dos_read(install_state.archive_handle, header, MZ_HEADER_BYTES);
    uint32_t archive_start = mz_image_end(header);
    dos_seek(install_state.archive_handle, static_cast<int32_t>(archive_start), SEEK_FROM_START);
    volume_start(install_state.archive_handle, installer_settings.disk_set);
    if (rewound != 0 || got != MZ_HEADER_BYTES) {
        message_box(text_of(MSG_CANT_READ_ARCHIVE), BOX_FATAL);
    }
}

static void start_music(void) {
    if (install_state.music_present == 0) {
        return;
    }
    fm_pause();
    fm_timer_hook(1);
    install_state.music_running = 1;
    fm_set_volume(MUSIC_VOLUME);
    fm_resume();
    fm_start();
}

// The fatal box of a status that ends the walk; it ends the program.
[[noreturn]] static void archive_fatal(uint16_t message) {
    message_box(text_of(message), BOX_FATAL);
    dos_exit(1); // not reached: the fatal box ends the program
}

static uint16_t fatal_message(EntryStatus status) {
    switch (status) {
    case ENTRY_BROKEN_TABLE:
        return MSG_TABLE_CORRUPTED;
    case ENTRY_READ_FAILED:
        return MSG_CANT_READ_DATA;
    default:
        return MSG_CANT_WRITE;
    }
}

static void unpack_entries(void) {
    forget_entry_dirs();
    for (;;) {
        HeaderStatus header = next_entry_header(installer_input);
        if (header == HEADER_END) {
            break;
        }
        if (header == HEADER_CORRUPTED) {
            archive_fatal(MSG_HEADER_CORRUPTED);
        }
        transfer_start_entry();
        if (install_state.list_row > LAST_LIST_ROW) {
            install_state.list_row = LAST_LIST_ROW;
            scroll_file_list();
        }
        EntryStatus status = extract_entry(install_state.install_path);
        if (entry_ends_walk(status)) {
            archive_fatal(fatal_message(status));
        }
        ++install_state.list_row;
        show_status(text_of(MSG_STATUS_READING), ATTR_BLINK_FRAME);
    }
    show_status(nullptr, ATTR_FRAME);
    // On a disk set the last disk's part, which the walk has opened since.
    dos_close(install_state.archive_handle);
    install_state.archive_handle = NO_HANDLE;
}

void setup_main(void) {
    start_up();
    prompt_for_path();

    draw_unpack_screen();
    open_archive();
    crc16_build_table();
    crc16_build_wide_tables();
    start_music();
    unpack_entries();

    char* path = install_state.install_path;
    uint16_t length = text_length(path);
    path[length] = '\\';
    path[length + 1] = '\0';
    if ((installer_settings.flags & SETTINGS_BOOT_FILES) != 0) {
        write_boot_files(path);
    }

    exit_screen(
        text_of(install_state.missing_count == 0 ? MSG_DONE_TYPE_TO_PLAY : MSG_MISSING_PRESS_SETUP),
        ATTR_FRAME, 0);
}
