// Settings files: `key = value` lines in UTF-8 (a byte-order mark is
// skipped), `#` comment lines, every key once. The values are checked as
// the installer needs them; every error names the file, the line and the
// key, and one run reports them all.
#pragma once

#include "settings_block.h"

#include <string>

namespace pack {

// Throws Failure with EXIT_FAIL and one line per problem.
Settings read_settings_file(const std::string& path);
Settings parse_settings(const std::string& text, const std::string& file_name);

// The most free space DOS reports through int 21h function 36h: 65535
// clusters of 64 sectors of 512 bytes (later DOS versions report no more
// for larger drives).
enum : uint32_t { DOS_FREE_BYTES_MOST = 65535u * 64u * 512u };

// Empty, or what is odd about the free space the installer would ask for:
// more than DOS ever reports, or less than the files need.
std::string required_bytes_warning(const Settings& settings, uint64_t total_bytes);

// The settings as a file parse_settings reads back to the same values;
// total_bytes is the entries' sum, told in a comment.
std::string format_settings(const Settings& settings, uint32_t total_bytes);

} // namespace pack
