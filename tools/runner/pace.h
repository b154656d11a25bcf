// How --slow N paces a run: after each stretch of the program's own work, a
// pause of N - 1 times that stretch, so that the run takes N times as long
// as at full speed; none while it waits for a key, which is the user's time.
#pragma once

#include <chrono>

inline std::chrono::steady_clock::duration slow_pause(std::chrono::steady_clock::duration worked,
                                                      int factor, bool waiting_for_key) {
    if (waiting_for_key || factor <= 1) {
        return std::chrono::steady_clock::duration::zero();
    }
    return worked * (factor - 1);
}
