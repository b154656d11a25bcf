// Code page 437 to Unicode, for the tools that show the simulated screen
// (the runner's terminal view and its text dumps).
#pragma once

#include <cstdint>
#include <string>

namespace host {

uint16_t cp437_to_unicode(uint8_t ch);
void append_utf8(std::string& text, uint16_t code_point);

} // namespace host
