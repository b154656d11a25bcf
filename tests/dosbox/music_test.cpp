// The music on DOS: a whole install in DOSBox plays the tune (DOSBox's own
// raw OPL capture records it), the register writes are the ones the host
// build makes for the same run, and the BIOS clock keeps time meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/mz_image.h"
#include "scratch.h"
#include "key_binary.h"
#include "support/dro_reader.h"

namespace fs = std::filesystem;

namespace {

using dro_reader::Write;

int shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// This build's STUB.EXE with the demo installer's archive behind it.
std::string setup_exe() {
    std::string demo = read_file(OSTRIN_DEMO_SETUP);
    return read_file(OSTRIN_STUB) +
           demo.substr(mz_image_end(reinterpret_cast<const uint8_t*>(demo.data())));
}

// CLOCK.COM's line: the BIOS tick count and the RTC's seconds of the day.
struct ClockReading {
    uint32_t ticks = 0;
    int seconds = -1;
};

ClockReading read_clock(const fs::path& path) {
    std::istringstream line(read_file(path));
    std::string ticks, h, m, s;
    ClockReading reading;
    if (line >> ticks >> h >> m >> s) {
        reading.ticks = static_cast<uint32_t>(std::stoul(ticks, nullptr, 16));
        reading.seconds = std::stoi(h) * 3600 + std::stoi(m) * 60 + std::stoi(s);
    }
    return reading;
}

// From the first key-on on, the writes that change a register: DOSBox's
// capture begins there and leaves out writes of the value a register holds.
std::vector<Write> changes_from_first_key_on(const std::vector<Write>& writes) {
    uint8_t registers[256] = {};
    std::vector<Write> changes;
    bool playing = false;
    for (const Write& w : writes) {
        playing = playing || dro_reader::is_key_on(w);
        if (playing && registers[w.reg] != w.value) {
            changes.push_back(w);
        }
        registers[w.reg] = w.value;
    }
    return changes;
}

TEST(DosboxMusic, InstallPlaysTheTuneAsTheHostDoesAndTheClockKeepsTime) {
    if (!fs::exists(OSTRIN_RUNNER)) {
        GTEST_SKIP() << "no runner built";
    }
    TempDir root("ostrin-music");
    const fs::path& r = root.path();
    for (const char* dir : {"host_c", "host_d", "c", "d", "y", "capture"}) {
        fs::create_directories(r / dir);
    }
    std::string setup = setup_exe();
    write_file(r / "host_d" / "SETUP.EXE", setup);
    write_file(r / "d" / "SETUP.EXE", setup);
    write_file(r / "keys.txt", "Enter\n");

    // The host: slowed down so that the tune plays for a few seconds.
    ASSERT_EQ(shell(std::string(OSTRIN_RUNNER) + " --keys " + (r / "keys.txt").string() +
                    " --drive C=" + (r / "host_c").string() + " --slow 20 --dro " +
                    (r / "host.dro").string() + " " + (r / "host_d" / "SETUP.EXE").string() + " >" +
                    (r / "host.log").string() + " 2>&1"),
              0)
        << read_file(r / "host.log");

    std::vector<uint8_t> keys;
    std::string error;
    ASSERT_TRUE(compile_key_script("Enter\n", keys, error)) << error;
    write_file(r / "y" / "KEYS.BIN", std::string(keys.begin(), keys.end()));
    fs::copy_file(OSTRIN_KEYHELP, r / "y" / "KEYHELP.COM");
    fs::copy_file(OSTRIN_CLOCK, r / "y" / "CLOCK.COM");
    std::ostringstream conf;
    conf << "[sdl]\noutput=surface\nusescancodes=false\n"
         << "[dosbox]\nmachine=svga_s3\nmemsize=16\ncaptures=" << (r / "capture").string() << "\n"
         << "[cpu]\ncore=normal\ncycles=max\n[sblaster]\noplmode=opl2\n[autoexec]\n"
         << "mount c " << (r / "c").string() << "\nmount d " << (r / "d").string() << "\nmount y "
         << (r / "y").string() << "\n"
         << "d:\nY:\\CLOCK Y:\\BEFORE.TXT\nY:\\KEYHELP Y:\\\nSETUP.EXE\n"
         << "Y:\\CLOCK Y:\\AFTER.TXT\nexit\n";
    write_file(r / "dosbox.conf", conf.str());
    ASSERT_EQ(shell("HOME=" + r.string() + " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy" +
                    " LD_PRELOAD=" + OSTRIN_OPL_HOTKEY_SHIM + " timeout 300 dosbox -conf " +
                    (r / "dosbox.conf").string() + " >" + (r / "dosbox.log").string() + " 2>&1"),
              0)
        << read_file(r / "dosbox.log");

    // The BIOS clock ran at its own rate throughout the install: CLOCK.COM
    // reads both clocks at the start of an RTC second.
    ClockReading before = read_clock(r / "y" / "BEFORE.TXT");
    ClockReading after = read_clock(r / "y" / "AFTER.TXT");
    ASSERT_GE(before.seconds, 0);
    ASSERT_GE(after.seconds, 0);
    int elapsed = (after.seconds - before.seconds + 86400) % 86400;
    ASSERT_GE(elapsed, 2) << "the install ran too briefly to tell";
    double bios_seconds = (after.ticks - before.ticks) * 65536.0 / 1193182.0;
    EXPECT_NEAR(bios_seconds, elapsed, 0.05 * elapsed + 0.12);

    // DOSBox recorded the tune: notes on the three channels.
    std::vector<fs::path> captures;
    for (const fs::directory_entry& entry : fs::directory_iterator(r / "capture")) {
        captures.push_back(entry.path());
    }
    ASSERT_EQ(captures.size(), 1u) << read_file(r / "dosbox.log");
    dro_reader::Capture dos = dro_reader::read_file(captures[0].string());
    dro_reader::Capture host = dro_reader::read_file((r / "host.dro").string());
    ASSERT_TRUE(dos.valid);
    ASSERT_TRUE(host.valid);
    for (uint8_t ch = 0; ch < 3; ++ch) {
        bool keyed = false;
        for (const Write& w : dos.writes) {
            keyed = keyed || (w.reg == 0xB0 + ch && (w.value & 0x20));
        }
        EXPECT_TRUE(keyed) << "no note on channel " << int(ch);
    }

    // The same writes from the first key-on on, at the same times. DOSBox's
    // capture opens with its whole register file, and the row of the first
    // key-on follows within the first milliseconds: the DOS sequence starts
    // at the last place there where that row's writes stand. The two runs
    // end at different moments: the stop's writes are left out.
    std::vector<Write> host_changes = changes_from_first_key_on(host.writes);
    size_t first_row = 0;
    while (first_row < host_changes.size() && host_changes[first_row].ms == host_changes[0].ms) {
        ++first_row;
    }
    auto row_at = [&](size_t j) {
        for (size_t k = 0; k < first_row; ++k) {
            if (j + k >= dos.writes.size() || dos.writes[j + k].reg != host_changes[k].reg ||
                dos.writes[j + k].value != host_changes[k].value) {
                return false;
            }
        }
        return true;
    };
    size_t start = dos.writes.size();
    for (size_t j = 0; j < dos.writes.size() && dos.writes[j].ms <= 5; ++j) {
        if (row_at(j)) {
            start = j;
        }
    }
    ASSERT_LT(start, dos.writes.size()) << "DOSBox's capture lacks the first row";
    std::vector<Write> dos_changes(dos.writes.begin() + static_cast<long>(start), dos.writes.end());
    size_t compared = std::min(host_changes.size(), dos_changes.size());
    ASSERT_GT(compared, 40u) << "too short a tune to compare";
    compared -= 12;
    uint32_t host_start = host_changes[0].ms;
    for (size_t i = 0; i < compared; ++i) {
        const Write& h = host_changes[i];
        const Write& d = dos_changes[i];
        ASSERT_EQ(std::make_pair(h.reg, h.value), std::make_pair(d.reg, d.value))
            << "write " << i << " at " << d.ms << " ms";
        EXPECT_NEAR(double(h.ms - host_start), double(d.ms - dos_changes[0].ms), 5.0)
            << "write " << i;
    }
}

} // namespace
