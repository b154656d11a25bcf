// Helpers for tests that run core code on the simulated PC: reading cells of
// the text page, scripted keys, screens captured at every keyboard wait, a
// scratch directory and a minimal MZ executable.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/mz_image.h"
#include "catalogue/settings.h"
#include "host_machine.h"

namespace probe {

using Page = std::vector<uint8_t>; // the 4000 bytes of the text page

struct Cell {
    uint8_t character;
    uint8_t attribute;
    bool operator==(const Cell&) const = default;
};

// What the BIOS mode set leaves in every cell.
inline constexpr Cell kCleared{0x20, 0x07};

inline Cell cell(const Page& page, int column, int row) {
    size_t at = static_cast<size_t>((row - 1) * 160 + (column - 1) * 2);
    return {page[at], page[at + 1]};
}

inline Page current_page() {
    const uint8_t* page = host::text_page();
    return Page(page, page + 4000);
}

// Characters of columns first..last of a row.
inline std::string chars(const Page& page, int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) {
        text += static_cast<char>(cell(page, column, row).character);
    }
    return text;
}

// True when every cell of columns first..last of a row has the attribute.
inline bool all_attr(const Page& page, int row, int first, int last, uint8_t attribute) {
    for (int column = first; column <= last; ++column) {
        if (cell(page, column, row).attribute != attribute) {
            return false;
        }
    }
    return true;
}

// An expected page, painted cell by cell.
struct Painter {
    Page page = Page(4000, 0);
    void put(int column, int row, uint8_t character, uint8_t attribute) {
        size_t at = static_cast<size_t>((row - 1) * 160 + (column - 1) * 2);
        page[at] = character;
        page[at + 1] = attribute;
    }
    void fill(int column, int row, int count, uint8_t character, uint8_t attribute) {
        for (int i = 0; i < count; ++i) {
            int linear = (row - 1) * 80 + (column - 1) + i;
            put(linear % 80 + 1, linear / 80 + 1, character, attribute);
        }
    }
    void text(int column, int row, const std::string& text, uint8_t attribute) {
        for (size_t i = 0; i < text.size(); ++i) {
            put(column + static_cast<int>(i), row, static_cast<uint8_t>(text[i]), attribute);
        }
    }
    void centered(int row, const std::string& line, uint8_t attribute) {
        text(static_cast<int>((80 - line.size()) / 2 + 1), row, line, attribute);
    }
    void box(int left, int top, int right, int bottom, const char frame[8], uint8_t attribute) {
        auto c = [&](int i) { return static_cast<uint8_t>(frame[i]); };
        put(left, top, c(0), attribute);
        fill(left + 1, top, right - left - 1, c(4), attribute);
        put(right, top, c(1), attribute);
        for (int row = top + 1; row < bottom; ++row) {
            put(left, row, c(6), attribute);
            fill(left + 1, row, right - left - 1, ' ', attribute);
            put(right, row, c(7), attribute);
        }
        put(left, bottom, c(2), attribute);
        fill(left + 1, bottom, right - left - 1, c(5), attribute);
        put(right, bottom, c(3), attribute);
    }
};

inline const char kDouble[8] = {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xCD', '\xBA', '\xBA'};
inline const char kSingle[8] = {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xC4', '\xB3', '\xB3'};

// Differences between two pages as "(column,row) got xx/yy want xx/yy", for
// readable failures of whole-page comparisons.
inline std::string page_diff(const Page& got, const Page& want, int first_row = 1,
                             int last_row = 25) {
    std::string out;
    int shown = 0;
    for (int row = first_row; row <= last_row; ++row) {
        for (int column = 1; column <= 80; ++column) {
            Cell g = cell(got, column, row);
            Cell w = cell(want, column, row);
            if (!(g == w) && shown++ < 12) {
                char line[96];
                std::snprintf(line, sizeof line, "(%d,%d) got %02X/%02X want %02X/%02X\n", column,
                              row, g.character, g.attribute, w.character, w.attribute);
                out += line;
            }
        }
    }
    return out;
}

// Keys handed to the program one per wait; every wait also captures the
// screen as it stands.
struct Session {
    std::deque<uint16_t> keys;
    std::vector<Page> waits;
    std::vector<uint16_t> cursor_shapes; // at each wait
    std::function<void()> at_wait;       // a test's own look at each wait

    // Forgets earlier keys and screens and takes over the keyboard.
    void install() {
        keys.clear();
        waits.clear();
        cursor_shapes.clear();
        at_wait = nullptr;
        host::set_key_source([this](uint16_t& key) {
            if (keys.empty()) {
                return false;
            }
            key = keys.front();
            keys.pop_front();
            return true;
        });
        host::set_wait_hook([this] {
            waits.push_back(current_page());
            cursor_shapes.push_back(host::cursor_shape());
            if (at_wait) {
                at_wait();
            }
        });
    }
    void type(const std::string& text) {
        for (char c : text) {
            keys.push_back(static_cast<uint8_t>(c));
        }
    }
};

// A directory of its own under the system's temporary directory, removed
// afterwards.
struct ScratchDir {
    std::filesystem::path path;
    explicit ScratchDir(const std::string& name) {
        path = std::filesystem::temp_directory_path() /
               ("ostrin-" + name + "-" + std::to_string(::getpid()));
        clear();
    }
    void clear() {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// The settings record as built (the demo's), before any test changed it.
inline const InstallerSettings built_in_settings = installer_settings;

// A machine fresh from power-on with C: and D: over the two directories
// (emptied first), started as DOS starts D:\SETUP.EXE, with room on C:
// for the whole game, and the installer's settings the demo's.
inline void start_machine(ScratchDir& c, ScratchDir& d) {
    c.clear();
    d.clear();
    host::reset_machine();
    installer_settings = built_in_settings;
    host::map_drive('C', c.path.string());
    host::map_drive('D', d.path.string());
    host::set_current_drive('D');
    host::set_program_path("D:\\SETUP.EXE");
    host::set_free_bytes('C', 20000000);
}

// An MZ file whose load image ends where (pages - 1) * 512 + last_page
// says (last_page 0 means a full page), with archive behind it. Every other
// byte is 0xEE, so reading from a wrong place finds no end marker.
inline void write_mz(const std::filesystem::path& file, uint16_t pages, uint16_t last_page,
                     const std::vector<uint8_t>& archive = {0}) {
    size_t image = mz_image_end(last_page, pages);
    std::vector<uint8_t> bytes(image + archive.size() + 600, 0xEE);
    std::fill(bytes.begin(), bytes.begin() + 32, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[2] = static_cast<uint8_t>(last_page);
    bytes[3] = static_cast<uint8_t>(last_page >> 8);
    bytes[4] = static_cast<uint8_t>(pages);
    bytes[5] = static_cast<uint8_t>(pages >> 8);
    bytes[8] = 2; // header paragraphs
    std::copy(archive.begin(), archive.end(), bytes.begin() + static_cast<long>(image));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

} // namespace probe
