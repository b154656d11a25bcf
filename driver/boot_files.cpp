// The three files for a boot floppy that starts the game: CONFIG.QZI and
// AUTOEXEC.QZI to be copied onto the floppy, and MAKEBOOT.BAT that formats
// it and copies them. Lines are written raw, each with its own CR LF.
#include "driver/boot_files.h"

#include "catalogue/messages.h"
#include "driver/install_state.h"
#include "platform.h"
#include "ui/message_box.h"

// The longest line: "@", a 68-character install path, a launcher of 12
// characters and the line end, 83 characters, and the terminator.
enum { LINE_BYTES = 84 };

// The composed line, or a file name.
static char line[LINE_BYTES];
static uint16_t line_length;

static void line_start(void) {
    line_length = 0;
    line[0] = '\0';
}

static void line_add(const char* text, uint16_t count) {
    while (count > 0 && *text != '\0' && line_length < LINE_BYTES - 1) {
        line[line_length++] = *text++;
        --count;
    }
    line[line_length] = '\0';
}

static void line_add(const char* text) {
    line_add(text, LINE_BYTES);
}

static void complain(void) {
    message_box(text_of(MSG_CANT_WRITE), BOX_ERROR);
}

static void write_text(Stream* file, const char* text, uint16_t length) {
    if (stream_write(file, text, length) < length) {
        complain();
    }
}

static void line_write(Stream* file) {
    write_text(file, line, line_length);
}

// The first candidate that opens for reading, else the list's first.
static const char* find_driver(uint16_t first_slot) {
    for (uint16_t slot = first_slot; msg(slot) != nullptr; ++slot) {
        Stream* probe = stream_open(msg(slot), "rb");
        if (probe != nullptr) {
            stream_close(probe);
            return msg(slot);
        }
    }
    return msg(first_slot);
}

static Stream* create(const char* install_dir, const char* file_name) {
    line_start();
    line_add(install_dir);
    line_add(file_name);
    Stream* file = stream_open(line, "wb");
    if (file == nullptr) {
        complain();
    }
    return file;
}

// "@cd " and the install directory without its trailing backslash.
static void compose_cd_line(const char* install_dir) {
    line_start();
    line_add("@cd ");
    line_add(install_dir, static_cast<uint16_t>(strlen(install_dir) - 1));
    line_add("\r\n");
}

void write_boot_files(const char* install_dir) {
    const char* himem = find_driver(HIMEM_CANDIDATES);
    const char* emm386 = find_driver(EMM386_CANDIDATES);

    Stream* file = create(install_dir, "CONFIG.QZI");
    if (file != nullptr) {
        line_start();
        line_add("DEVICE=");
        line_add(himem);
        line_add("\r\n");
        line_write(file);
        line_start();
        line_add("DEVICE=");
        line_add(emm386);
        line_add(" RAM\r\n");
        line_write(file);
        line_start();
        line_add("DOS=UMB,HIGH");
        line_write(file);
        stream_close(file);
    }

    file = create(install_dir, "AUTOEXEC.QZI");
    if (file != nullptr) {
        line_start();
        line_add("@");
        line_add(install_dir, 2);
        line_add("\r\n");
        line_write(file);
        compose_cd_line(install_dir);
        line_write(file);
        line_start();
        line_add("@");
        line_add(install_dir);
        line_add(installer_settings.boot_launcher);
        line_add("\r\n");
        line_write(file);
        stream_close(file);
    }

    file = create(install_dir, "MAKEBOOT.BAT");
    if (file == nullptr) {
        return;
    }
    for (uint16_t slot = MAKEBOOT_LINES; msg(slot) != nullptr; ++slot) {
        const char* text = msg(slot);
        if (*text == '\0') {
            compose_cd_line(install_dir);
            line_write(file);
        } else {
            write_text(file, text, static_cast<uint16_t>(strlen(text)));
        }
    }
    stream_close(file);
}
