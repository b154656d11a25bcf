// The commands of ostrin-pack, each declared beside its code: its options,
// operands and help (cli.h). A command returns the exit code or throws
// Failure.
#pragma once

#include "cli.h"
#include "pack_util.h"

namespace pack {

extern const CommandSpec BUILD_COMMAND;
extern const CommandSpec LIST_COMMAND;
extern const CommandSpec TEST_COMMAND;
extern const CommandSpec EXTRACT_COMMAND;
extern const CommandSpec LZH_COMMAND;
extern const CommandSpec SETTINGS_COMMAND;

// Puts the installer's settings into exe's load image (build): those of
// settings_file, or without one the stub's own with required_bytes auto.
void write_installer_settings(Bytes& exe, const std::string& stub_name,
                              const std::string& settings_file, uint64_t total_bytes);

// Empty when the settings record of load_image counts its overall
// percentage against what the entries add up to (or there is no record),
// else what is wrong: the figure would end short of or past 100 %.
std::string total_bytes_problem(const Bytes& load_image, uint64_t entries_sum);

} // namespace pack
