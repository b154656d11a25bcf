// --slow N: the pause after each stretch of the program's work.
#include <gtest/gtest.h>

#include "pace.h"

namespace {

using std::chrono::milliseconds;

TEST(SlowPause, StretchesTheWorkNFoldAndNeverTheWaitForAKey) {
    const struct {
        milliseconds worked;
        int factor;
        bool waiting_for_key;
        milliseconds pause;
    } cases[] = {
        {milliseconds(40), 1, false, milliseconds(0)}, // full speed
        {milliseconds(40), 2, false, milliseconds(40)},
        {milliseconds(5), 10, false, milliseconds(45)},
        {milliseconds(40), 100, false, milliseconds(3960)},
        {milliseconds(40), 1000, false, milliseconds(39960)}, // no ceiling: 1000-fold is that
        {milliseconds(40), 1000, true, milliseconds(0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slow_pause(c.worked, c.factor, c.waiting_for_key), c.pause)
            << c.worked.count() << " ms at " << c.factor << (c.waiting_for_key ? " waiting" : "");
    }
}

} // namespace
