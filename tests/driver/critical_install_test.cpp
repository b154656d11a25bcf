// Critical errors met by a whole installation: a drive without a disk at the
// free-space test, answered by inserting the disk and Retry, or by Abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "driver/install_state.h"
#include "host_machine.h"
#include "installer_run.h"
#include "platform.h"
#include "support/screen_probe.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// One wait of the installer: what the screen shows, and what happens then.
struct Step {
    uint16_t key;
    std::function<void()> before_key = {};
};

std::vector<Step> steps;
std::vector<std::string> screens;

class CriticalInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fresh_test_directory("critical_install_");
        for (const char* drive : {"a", "c", "d"}) {
            fs::create_directories(root / drive);
        }
        probe::write_mz(root / "d" / "SETUP.EXE", 2, 100); // the end marker alone
        host::reset_machine();
        host::map_drive('A', (root / "a").string());
        host::map_drive('C', (root / "c").string());
        host::map_drive('D', (root / "d").string());
        host::set_current_drive('C');
        host::set_program_path("D:\\SETUP.EXE");
        host::set_free_bytes('A', 20000000);
        host::set_drive_ready('A', false);
        screens.clear();
        host::set_key_source([](uint16_t& key) {
            screens.push_back(host::screen_text());
            if (screens.size() > steps.size()) {
                return false;
            }
            const Step& step = steps[screens.size() - 1];
            if (step.before_key) {
                step.before_key();
            }
            key = step.key;
            return true;
        });
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

// The path prompt: Home, then the drive letter A (the cursor skips ":\"),
// then Enter past the last group accepts A:\GAMES\OSTRIN2\.
const std::vector<Step> choose_drive_a = {{0x4700}, {0x1E61}, {0x1C0D}};

TEST_F(CriticalInstall, InsertingTheDiskAndRetryGoesOnAsIfNothingHappened) {
    steps = choose_drive_a;
    steps.push_back({0x1372, [] { host::set_drive_ready('A', true); }}); // r
    EXPECT_EQ(run_installer(), 0);
    ASSERT_EQ(screens.size(), 4u);
    EXPECT_NE(screens[3].find("Drive is not ready (Drive A)"), std::string::npos) << screens[3];
    EXPECT_TRUE(fs::is_directory(root / "a" / "GAMES" / "OSTRIN2"));
    EXPECT_TRUE(fs::exists(root / "a" / "GAMES" / "OSTRIN2" / "MAKEBOOT.BAT"));
    EXPECT_NE(host::screen_text().find("Installation Completed. Type ZQ2 to play."),
              std::string::npos);
}

TEST_F(CriticalInstall, AbortSelectsTheStartDriveAgainAndEndsWithTheReadmeText) {
    steps = choose_drive_a;
    steps.push_back({0x1E61}); // a
    steps.push_back({0x1C0D}); // the fatal box's key
    EXPECT_EQ(run_installer(), 1);
    ASSERT_EQ(screens.size(), 5u);
    EXPECT_NE(screens[4].find("Installation failed due to hardware problems."), std::string::npos);
    EXPECT_NE(host::screen_text().find("Read section 'Configuration' in the README.DOC."),
              std::string::npos);
    EXPECT_EQ(dos_get_drive(), 3u);
}

} // namespace
