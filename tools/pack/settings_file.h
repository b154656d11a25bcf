// Settings files: `key = value` lines in UTF-8, `#` comment lines, every
// key once. The values are checked as the installer needs them; an error
// names the file, the line and the key.
#pragma once

#include "settings_block.h"

#include <string>

namespace pack {

// Throws Failure with EXIT_FAIL on the first problem.
Settings read_settings_file(const std::string& path);
Settings parse_settings(const std::string& text, const std::string& file_name);

// The settings as a file parse_settings reads back to the same values;
// total_bytes is the entries' sum, told in a comment.
std::string format_settings(const Settings& settings, uint32_t total_bytes);

} // namespace pack
