// Screen dumps for tests and for pictures of the screen: one at every
// keyboard wait and one when the program has ended. The first dump that
// cannot be written stops the dumps; the run goes on and reports it at the
// end.
#include <cstdio>
#include <filesystem>

#include "host_machine.h"
#include "host_screen.h"
#include "runner.h"

static std::string dump_directory;
static std::string dump_error;
static int dumps_written;

bool screens_start(const std::string& directory, std::string& error) {
    dump_directory = directory;
    dump_error.clear();
    dumps_written = 0;
    std::error_code code;
    std::filesystem::create_directories(directory, code);
    if (code) {
        error = directory + ": " + code.message();
        dump_directory.clear();
        return false;
    }
    // Dumps of an earlier, longer run would pass for this run's later
    // waits: they go; other files stay.
    for (const auto& entry : std::filesystem::directory_iterator(directory, code)) {
        std::string name = entry.path().filename().string();
        std::string extension = entry.path().extension().string();
        bool numbered = name.size() == 8 && name.find_first_not_of("0123456789") == 4;
        if (numbered && (extension == ".bin" || extension == ".txt" || extension == ".cur")) {
            std::filesystem::remove(entry.path(), code);
        }
    }
    return true;
}

void screens_dump() {
    // The words the BIOS data area holds, low byte first: the shape (start
    // line << 8 | end line), then page 0's position (row << 8 | column).
    uint16_t shape = host::cursor_shape(), position = host::cursor_position();
    const char cursor[4] = {static_cast<char>(shape), static_cast<char>(shape >> 8),
                            static_cast<char>(position), static_cast<char>(position >> 8)};
    screens_save(std::string(reinterpret_cast<const char*>(host::text_page()), 4000),
                 std::string(cursor, sizeof cursor));
}

void screens_save(const std::string& page, const std::string& cursor) {
    if (dump_directory.empty() || !dump_error.empty()) {
        return;
    }
    char name[16];
    snprintf(name, sizeof name, "%04d", dumps_written++);
    std::string base = dump_directory + "/" + name;
    std::string text;
    for (size_t cell = 0; cell < 2000 && cell * 2 < page.size(); ++cell) {
        host::append_utf8(text, host::cp437_to_unicode(static_cast<uint8_t>(page[cell * 2])));
        if (cell % 80 == 79) {
            text += '\n';
        }
    }
    if (!write_whole_file(base + ".bin", page.data(), page.size(), dump_error)) {
        return;
    }
    if (!write_whole_file(base + ".txt", text.data(), text.size(), dump_error)) {
        return;
    }
    write_whole_file(base + ".cur", cursor.data(), cursor.size(), dump_error);
}

const std::string& screens_error() {
    return dump_error;
}
