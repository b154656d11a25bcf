// A fresh simulated DOS over a temporary host directory per test: C: is the
// directory itself and the current drive.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host_internal.h"
#include "host_machine.h"
#include "platform.h"

class DosTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/hostdos_XXXXXX";
        root = mkdtemp(pattern);
        host_dos_reset();
        host::map_drive('C', root);
        host::set_current_drive('C');
    }
    void TearDown() override {
        host_dos_close_all();
        // Read-only directories made by a test must be writable again to go
        // (a link the test left dangling has nothing to change).
        std::error_code ignored;
        for (auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(root);
    }

    std::string host(const std::string& relative) const { return root + "/" + relative; }
    void make_dir(const std::string& relative) const {
        std::filesystem::create_directories(host(relative));
    }
    void make_file(const std::string& relative, const std::string& content) const {
        std::ofstream(host(relative), std::ios::binary) << content;
    }
    std::string read_file(const std::string& relative) const {
        std::ifstream in(host(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(host(relative));
    }
    void make_read_only(const std::string& relative) const {
        std::filesystem::permissions(host(relative),
                                     std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove);
    }

    std::string root;
};
