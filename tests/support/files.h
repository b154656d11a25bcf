// Whole host files for the tests' checks.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A directory under the system's temporary directory for the running test
// alone (the process id and the test's name in its name), emptied; the
// caller creates what it needs inside and removes it afterwards.
inline std::filesystem::path fresh_test_directory(const std::string& prefix) {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 (prefix + std::to_string(::getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path);
    return path;
}
