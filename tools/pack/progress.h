// A progress line on stderr for work that takes a while: only when stderr
// is a terminal, only once the work has run for a second, redrawn at most
// ten times a second, and wiped at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace pack {

class Progress {
  public:
    Progress(const char* what, uint64_t total);
    ~Progress();
    // done of total bytes are done; item is being worked on.
    void update(uint64_t done, const std::string& item);

  private:
    const char* what_;
    uint64_t total_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

} // namespace pack
