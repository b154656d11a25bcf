// Archives built entry by entry behind a minimal MZ image, installed whole
// by setup_main on the simulated PC into C:\GAMES\OSTRIN2.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/messages.h"
#include "driver/install_state.h"
#include "host_machine.h"
#include "installer_run.h"
#include "support/archive_builder.h"
#include "support/lh5_writer.h"
#include "support/screen_probe.h"

namespace archive_test {

namespace fs = std::filesystem;
using namespace archive_builder;

enum : uint16_t { ENTER = 0x1C0D };

inline std::string text(uint16_t id) {
    return msg(id);
}

// An lh5 stream of literals only, every one an 8-bit code: 43 header bits
// and 8 per byte, so the stream is exactly data.size() + 6 bytes long.
inline Bytes literal_stream(const Bytes& data) {
    lh5::BitWriter w;
    lh5::Block block;
    block.symbol_lengths.assign(lh5::SYMBOLS, 0);
    std::fill(block.symbol_lengths.begin(), block.symbol_lengths.begin() + 256, 8);
    block.position_single = 0;
    for (uint8_t byte : data) {
        block.tokens.push_back(lh5::literal(byte));
    }
    lh5::write_block(w, block);
    return w.bytes();
}

inline Bytes text_data(size_t size, uint32_t seed) {
    static const char* const words[] = {"Ostrin ", "sound ", "card ", "the ", "DOS ",
                                        "game ",   "setup ", "of ",   "\r\n"};
    Bytes data;
    uint32_t state = seed * 2654435761u + 1;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        const char* word = words[(state >> 16) % 9];
        while (*word != '\0' && data.size() < size) {
            data.push_back(static_cast<uint8_t>(*word++));
        }
    }
    return data;
}

inline Bytes noise_data(size_t size, uint32_t seed) {
    Bytes data(size);
    uint32_t state = seed + 7;
    for (uint8_t& byte : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state);
    }
    return data;
}

class ArchiveInstall : public ::testing::Test {
  protected:
    probe::ScratchDir c{"archive-c"};
    probe::ScratchDir d{"archive-d"};
    probe::Session session;

    void SetUp() override { reset(); }

    void reset() {
        probe::start_machine(c, d);
        session.install();
        fs::create_directories(target());
    }

    fs::path target() const { return c.path / "GAMES" / "OSTRIN2"; }

    // SETUP.EXE: a load image of 612 bytes, then the archive, and nothing
    // after it.
    void write_setup(const Bytes& archive) {
        Bytes file(612, 0);
        file[0] = 'M';
        file[1] = 'Z';
        file[2] = 100;
        file[4] = 2;
        file[8] = 2;
        file.insert(file.end(), archive.begin(), archive.end());
        std::ofstream(d.path / "SETUP.EXE", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<long>(file.size()));
    }

    // Enter at the path prompt, then one key per message box.
    int install(const Bytes& archive, int boxes = 0) {
        write_setup(archive);
        session.keys.push_back(ENTER);
        for (int box = 0; box < boxes; ++box) {
            session.keys.push_back(ENTER);
        }
        return run_installer();
    }

    // The message boxes' first text rows, in order.
    std::vector<std::string> box_texts() const {
        std::vector<std::string> texts;
        for (size_t wait = 1; wait < session.waits.size(); ++wait) {
            std::string line = probe::chars(session.waits[wait], 20, 2, 79);
            size_t first = line.find_first_not_of(" \xBA\xB0");
            size_t last = line.find_last_not_of(" \xBA\xB0");
            texts.push_back(first == std::string::npos ? "" : line.substr(first, last - first + 1));
        }
        return texts;
    }

    // Everything on C: and D: but the boot files and SETUP.EXE, as relative
    // paths ("C/GAMES/OSTRIN2/A.TXT"), sorted.
    std::vector<std::string> made() const {
        std::vector<std::string> paths;
        for (const auto& [letter, root] : {std::pair{"C", c.path}, std::pair{"D", d.path}}) {
            for (const auto& item : fs::recursive_directory_iterator(root)) {
                std::string name = item.path().filename().string();
                if (name == "CONFIG.QZI" || name == "AUTOEXEC.QZI" || name == "MAKEBOOT.BAT" ||
                    name == "SETUP.EXE") {
                    continue;
                }
                paths.push_back(std::string(letter) + "/" +
                                fs::relative(item.path(), root).string());
            }
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    Bytes file(const std::string& name) const {
        std::ifstream in(target() / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    static std::string row(const probe::Page& page, int list_row, int first = 17, int last = 62) {
        return probe::chars(page, list_row + 8, first, last);
    }
};

} // namespace archive_test
