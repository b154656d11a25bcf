// The music in a whole run of the installer: started after the path is
// accepted, stopped by the exit screen; with no chip, the timer and
// interrupt 8 are never touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/install_state.h"
#include "host_machine.h"
#include "installer_run.h"
#include "platform.h"
#include "song_walk.h"

namespace {

const InstallerSettings built_in_settings = installer_settings;

class InstallMusic : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/music_install_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/c");
        std::filesystem::create_directories(root + "/d");
        // A load image of one 32-byte header, then the archive's end marker.
        std::string exe(32, '\0');
        exe[0] = 'M', exe[1] = 'Z', exe[2] = 32, exe[4] = 1, exe[8] = 2;
        exe.push_back('\0');
        std::ofstream(root + "/d/SETUP.EXE", std::ios::binary) << exe;

        host::reset_machine();
        installer_settings = built_in_settings;
        host::map_drive('C', root + "/c");
        host::map_drive('D', root + "/d");
        host::set_current_drive('D');
        host::set_program_path("D:\\SETUP.EXE");
        host::set_free_bytes('C', 20000000);
        keys_left = 1;
        host::set_key_source([this](uint16_t& key) {
            if (keys_left == 0) {
                return false;
            }
            --keys_left;
            key = 0x1C0D; // Enter: the default path
            return true;
        });
        host::set_wait_hook([this] { vector_at_waits.push_back(int_get_vector(8)); });
    }
    void TearDown() override {
        host::set_key_source(nullptr);
        host::set_wait_hook(nullptr);
        fm_reset();
        installer_settings = built_in_settings;
        vector_at_waits.clear();
        std::filesystem::remove_all(root);
    }

    bool wrote_to(uint16_t port) const {
        for (const auto& w : host::port_writes()) {
            if (w.port == port) {
                return true;
            }
        }
        return false;
    }

    std::string root;
    int keys_left = 0;
    std::vector<uint32_t> vector_at_waits;
};

// With no chip, or an installer built with music = no, a whole install
// writes neither the timer nor the FM ports (not even to detect the chip).
TEST_F(InstallMusic, NoChipOrNoMusicLeavesTimerAndInterrupt8Alone) {
    for (bool chip : {false, true}) {
        if (chip) { // a fresh run
            TearDown();
            SetUp();
            installer_settings.flags &= ~SETTINGS_MUSIC;
        }
        host::set_fm_present(chip);
        uint32_t bios = int_get_vector(8);
        EXPECT_EQ(run_installer(), 0);
        EXPECT_EQ(install_state.music_present, 0);
        EXPECT_EQ(install_state.music_running, 0);
        for (uint16_t port : {0x40, 0x43, 0x388, 0x389}) {
            EXPECT_FALSE(wrote_to(port)) << "port 0x" << std::hex << port << ", chip " << chip;
        }
        ASSERT_FALSE(vector_at_waits.empty());
        for (uint32_t vector : vector_at_waits) {
            EXPECT_EQ(vector, bios);
        }
        EXPECT_EQ(int_get_vector(8), bios);
    }
}

TEST_F(InstallMusic, ChipPlaysFromTheUnpackingAndTheExitScreenStopsIt) {
    uint32_t bios = int_get_vector(8);
    EXPECT_EQ(run_installer(), 0);
    EXPECT_EQ(install_state.music_present, 1);
    EXPECT_EQ(install_state.music_running, 1);
    EXPECT_EQ(fm_block.started, 0);
    EXPECT_EQ(int_get_vector(8), bios);
    EXPECT_EQ(host::pit_divisor(), 0);
    // The path prompt waited with the timer still the BIOS's.
    ASSERT_FALSE(vector_at_waits.empty());
    EXPECT_EQ(vector_at_waits.front(), bios);
    // The last chip writes are the stop's nine key-offs.
    for (uint8_t ch = 0; ch < 9; ++ch) {
        EXPECT_EQ(host::fm_register(0xB0 + ch), 0);
    }
    EXPECT_EQ(host::fm_register(0x01), 0x20);
    EXPECT_EQ(host::fm_register(0x04), 0x80);
}

// Each run is a fresh load of the program: nothing a run leaves in the
// player (the last row's queued writes, the accumulator) reaches the next.
// A copy without its archive stops at a fatal box after the music started;
// 24 ticks there read the first row, whose writes must wait for the next.
TEST_F(InstallMusic, EveryRunStartsWithThePlayerAsLoaded) {
    std::filesystem::resize_file(root + "/d/SETUP.EXE", 32);
    for (int run = 0; run < 2; ++run) {
        keys_left = 2;
        int waits = 0;
        size_t before = 0, after = 0;
        host::set_wait_hook([&] {
            if (++waits == 2) {
                before = host::port_writes().size();
                host::advance_ticks(24);
                after = host::port_writes().size();
            }
        });
        EXPECT_EQ(run_installer(), 1);
        ASSERT_EQ(waits, 2) << "run " << run;
        bool chip_written = false;
        for (size_t i = before; i < after; ++i) {
            chip_written |= host::port_writes()[i].port == FM_INDEX_PORT;
        }
        EXPECT_FALSE(chip_written) << "run " << run;
    }
}

} // namespace
