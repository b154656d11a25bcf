// The runner's parts as main.cpp wires them together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------- screens.cpp
// Screen dumps: DIR/NNNN.bin (the 4000 bytes of the text page) and
// DIR/NNNN.txt (its 25 rows as UTF-8), numbered from 0000. screens_start
// creates DIR (false with error set when it cannot); screens_error is the
// first dump that could not be written, empty while all could.
bool screens_start(const std::string& directory, std::string& error);
void screens_dump();
const std::string& screens_error();

// ---------------------------------------------------------------- output_file.cpp
// Writes a whole file; false with error set to "PATH: reason" on any failure.
bool write_whole_file(const std::string& path, const void* data, size_t size, std::string& error);

// ---------------------------------------------------------------- terminal.cpp
// The interactive view: the text page drawn in the terminal (ncursesw), keys
// read from it. terminal_start also makes the machine keep real time;
// terminal_stop restores the terminal and prints the final screen with its
// colours on the normal screen. A signal that ends the runner (Ctrl-C)
// restores the terminal too.
bool terminal_start();
void terminal_stop(bool show_final_screen);
// The next key typed, as a BIOS key code; waits, keeping the timer running.
bool terminal_read_key(uint16_t& key);
