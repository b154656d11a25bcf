/*
 * Redraws one status line on stderr by returning to its start and erasing it first. The
 * constructor sets the clock that update measures its delay and spacing against, and the
 * destructor erases the line only if update has drawn one.
 */
#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace pack {

using Clock = std::chrono::steady_clock;

Progress::Progress(const char* what, uint64_t total)
    : what_(what), total_(total), terminal_(isatty(fileno(stderr)) == 1), start_(Clock::now()),
      last_(start_) {}

Progress::~Progress() {
    if (shown_)
        std::fputs("\r\033[K", stderr);
}

void Progress::update(uint64_t done, const std::string& item) {
    if (!terminal_)
        return;
    Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100))
        return;
    last_ = now;
    shown_ = true;
    // A total of 0 shows as 100% instead of dividing by zero.
    unsigned percent = total_ ? static_cast<unsigned>(done * 100 / total_) : 100;
    std::fprintf(stderr, "\r\033[K%s: %3u%%  %.1f of %.1f MB  %.40s", what_, percent,
                 static_cast<double>(done) / 1e6, static_cast<double>(total_) / 1e6, item.c_str());
    std::fflush(stderr);
}

} // namespace pack
