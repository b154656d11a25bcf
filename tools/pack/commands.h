// The subcommands of ostrin-pack; each returns the exit code or throws
// Failure.
#pragma once

#include <string>
#include <vector>

namespace pack {

using Args = std::vector<std::string>;

int command_build(const Args& args);
int command_list(const Args& args);
int command_test(const Args& args);
int command_extract(const Args& args);
int command_lzh(const Args& args);

} // namespace pack
