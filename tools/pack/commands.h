// The commands of ostrin-pack, each declared beside its code: its options,
// operands and help (cli.h). A command returns the exit code or throws
// Failure.
#pragma once

#include "cli.h"

namespace pack {

extern const CommandSpec BUILD_COMMAND;
extern const CommandSpec LIST_COMMAND;
extern const CommandSpec TEST_COMMAND;
extern const CommandSpec EXTRACT_COMMAND;
extern const CommandSpec LZH_COMMAND;

} // namespace pack
