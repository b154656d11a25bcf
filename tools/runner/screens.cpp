// Screen dumps for tests and for pictures of the screen: one at every
// keyboard wait and one when the program has ended.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host_machine.h"
#include "runner.h"

static std::string dump_directory;
static int dumps_written;

void screens_start(const std::string& directory) {
    dump_directory = directory;
    dumps_written = 0;
    std::filesystem::create_directories(directory);
}

void screens_dump() {
    if (dump_directory.empty()) {
        return;
    }
    char name[16];
    snprintf(name, sizeof name, "%04d", dumps_written++);
    std::string base = dump_directory + "/" + name;
    std::ofstream(base + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(host::text_page()), 4000);
    std::ofstream(base + ".txt", std::ios::binary) << host::screen_text();
    // The cursor as the BIOS data area holds it: the position (column, row)
    // of 0450h, then the shape (end, start line) of 0460h.
    uint16_t position = host::cursor_position(), shape = host::cursor_shape();
    const char cursor[4] = {static_cast<char>(position), static_cast<char>(position >> 8),
                            static_cast<char>(shape), static_cast<char>(shape >> 8)};
    std::ofstream(base + ".cur", std::ios::binary).write(cursor, sizeof cursor);
}
