// The Retry/Abort prompt for DOS critical errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/critical_error.h"
#include "driver/install_state.h"
#include "host_machine.h"
#include "platform.h"
#include "ui/screen.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// At file scope because the key source in feed captures nothing; feed refills both, so no test
// sees another's leftovers.
std::vector<uint16_t> keys;
std::vector<std::string> screens;

// Sets the keys for the coming waits and forgets the earlier screens. Each wait records its screen
// first and takes a key afterwards, so a wait that finds no key left is still counted: as many
// screens as keys means that nothing asked once more.
void feed(std::vector<uint16_t> script) {
    keys = std::move(script);
    screens.clear();
    host::set_key_source([](uint16_t& key) {
        screens.push_back(host::screen_text());
        if (keys.empty()) {
            return false;
        }
        key = keys.front();
        keys.erase(keys.begin());
        return true;
    });
}

class CriticalError : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fresh_test_directory("critical_");
        fs::create_directories(root / "a");
        fs::create_directories(root / "c");
        host::reset_machine();
        host::map_drive('A', (root / "a").string());
        host::map_drive('C', (root / "c").string());
        host::set_current_drive('C');
        init_video();
        reset_installer();
        install_state.archive_handle = NO_HANDLE;
        // These drive numbers count from 1, so 3 is C. The handler's drive argument counts from 0,
        // where C is 2.
        install_state.start_drive = 3;
        install_state.install_drive = 3;
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

// One call of the handler and the message it must show. The text includes the drive letter, so a
// case also checks how the drive number is turned into a letter.
struct PromptCase {
    uint16_t error_code;
    uint16_t drive;
    const char* text;
};

// So that the test names read the same in every build.
void PrintTo(const PromptCase& c, std::ostream* out) {
    *out << "code " << c.error_code << ", drive " << c.drive;
}

class CriticalErrorText : public CriticalError, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(CriticalErrorText, ShowsTheErrorWithItsDrive) {
    feed({0x1372}); // r
    EXPECT_EQ(critical_error_handler(GetParam().error_code, GetParam().drive), CRIT_RETRY);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(screens[0].find(GetParam().text), std::string::npos) << screens[0];
    EXPECT_NE(screens[0].find("[R]etry or [A]bort ?"), std::string::npos);
    EXPECT_EQ(install_state.crit_drive, GetParam().drive);
    // Only the low byte is stored, plus one: code 2 gives 3, and 0x0714 gives 0x15. The stored
    // code is not limited the way the message is, which is "General failure" for 16 as well as for
    // 0x0714.
    EXPECT_EQ(install_state.crit_code, (GetParam().error_code & 0xFF) + 1);
}

INSTANTIATE_TEST_SUITE_P(Codes, CriticalErrorText,
                         ::testing::Values(PromptCase{2, 0, "Drive is not ready (Drive A)"},
                                           PromptCase{0, 1, "Disk is write protected. (Drive B)"},
                                           PromptCase{0, 2, "Disk is write protected. (Drive C)"},
                                           PromptCase{13, 2, "reserved (Drive C)"},
                                           PromptCase{14, 2, "reserved (Drive C)"},
                                           PromptCase{15, 0, "Invalid disk change (Drive A)"},
                                           // Later DOS versions' codes stay inside the catalogue.
                                           PromptCase{0x0714, 2, "General failure (Drive C)"},
                                           PromptCase{16, 0, "General failure (Drive A)"}));

TEST_F(CriticalError, OnlyRAndAAnswerInEitherCase) {
    // The low byte is the character: 0x72 is "r" and 0x52 is "R". Each ignored key leads to
    // another wait, hence three screens for three keys.
    feed({0x3920, 0x1C0D, 0x1372}); // space and Enter are ignored, then r
    EXPECT_EQ(critical_error_handler(2, 0), CRIT_RETRY);
    EXPECT_EQ(screens.size(), 3u);
    feed({0x1E61}); // a
    EXPECT_EQ(critical_error_handler(2, 0), CRIT_ABORT);
    feed({0x1352}); // R
    EXPECT_EQ(critical_error_handler(2, 0), CRIT_RETRY);
    feed({0x1E41}); // A
    EXPECT_EQ(critical_error_handler(2, 0), CRIT_ABORT);
}

TEST_F(CriticalError, NotADiskErrorFailsTheCallWithoutABox) {
    feed({});
    // A value the handler would replace with 3 if it recorded code 2, so finding 7 afterwards
    // shows that a drive argument with the top bit set leaves the state alone.
    install_state.crit_code = 7;
    EXPECT_EQ(critical_error_handler(2, 0x8000), CRIT_FAIL);
    EXPECT_TRUE(screens.empty());
    EXPECT_EQ(install_state.crit_code, 7);
}

TEST_F(CriticalError, AbortSelectsTheStartDriveAgainAndEndsWithExitCode1) {
    // Both the install drive and the current drive are moved to A, so that ending on 3 can only
    // come from start_drive.
    install_state.install_drive = 1;
    dos_set_drive(1);
    feed({0x1C0D}); // the fatal box's key
    // The abort ends the program, so it runs inside host::run_program, which hands back the exit
    // code and lets the test go on.
    int code = host::run_program([] { critical_error_abort(); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(dos_get_drive(), 3u);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(screens[0].find("Installation failed due to hardware problems."), std::string::npos);
    // Read from the final screen, because screens holds only what stood there while the fatal box
    // waited for its key.
    EXPECT_NE(host::screen_text().find("Read section 'Configuration' in the README.DOC."),
              std::string::npos);
}

} // namespace
