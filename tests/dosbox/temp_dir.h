// A directory of its own for one run under the system's temporary directory,
// removed afterwards unless the test failed: then its files stay for a look.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
  public:
    explicit TempDir(const char* prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        if (!::testing::Test::HasFailure()) {
            std::filesystem::remove_all(path_);
        } else {
            std::fprintf(stderr, "kept for inspection: %s\n", path_.c_str());
        }
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};
