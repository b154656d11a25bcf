// The runner's parts as main.cpp wires them together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "whole_file.h"

// ---------------------------------------------------------------- screens.cpp
// Screen dumps: DIR/NNNN.bin (the 4000 bytes of the text page),
// DIR/NNNN.txt (its 25 rows as UTF-8) and DIR/NNNN.cur (the cursor's shape
// and position words as the BIOS data area holds them), numbered from 0000. screens_start
// creates DIR (false with error set when it cannot); screens_error is the
// first dump that could not be written, empty while all could.
bool screens_start(const std::string& directory, std::string& error);
void screens_dump();
// The next dump from a page and a cursor of another machine's.
void screens_save(const std::string& page, const std::string& cursor);
const std::string& screens_error();

// ---------------------------------------------------------------- narrow_glyphs.cpp
// A code page 437 character where the terminal shows ASCII only: a letter of
// terminfo's line-drawing set (acsc), 0 for none, and the nearest ASCII
// character, never a blank for a character that is not one.
struct NarrowGlyph {
    char line_drawing;
    char ascii;
};
NarrowGlyph narrow_glyph(uint8_t ch);

// ---------------------------------------------------------- setup_settings.cpp
// Takes the settings record of the SETUP.EXE at path into the installer's
// memory. False, with the reason, on a load image the DOS program would
// refuse to start from: no record, or one that fails its start-up check.
bool load_installer_settings(const std::string& setup, std::string& error);

// ---------------------------------------------------------------- terminal.cpp
// The interactive view: the text page drawn in the terminal (ncursesw), keys
// read from it. terminal_usable is false with error set for a terminal that
// cannot show the page (one that cannot place the cursor, one terminfo does
// not know), found before anything of the run is set up; terminal_start takes
// the terminal over (false with error set when curses cannot), and with
// use_terminal_bell the speaker's beeps ring the terminal's bell.
// terminal_view redraws the page (the machine's view while it keeps real
// time); terminal_stop restores the terminal, prints the final screen with
// its colours on the normal screen and stops the machine's real time.
bool terminal_usable(std::string& error);
bool terminal_start(bool use_terminal_bell, std::string& error);
void terminal_view();
void terminal_stop(bool show_final_screen);
// The next key typed, as a BIOS key code; waits, keeping the timer running.
bool terminal_read_key(uint16_t& key);

// ---------------------------------------------------------------- sound.cpp
// The machine's sound (the FM chip and the speaker) played on the audio
// device when play is set and one opens, and written to wav_path unless it is
// empty; false with error set when the WAV file cannot be created. Without a
// device the run is silent, and that is no error.
bool sound_start(bool play, const std::string& wav_path, std::string& error);
// Renders up to the simulated time now: called while the machine keeps real
// time, so that the device never runs dry while the program is busy.
void sound_keep_up();
bool sound_playing();
// Renders to the end of the run and closes the device (letting what is
// queued play out when the run finished rather than was interrupted) and the
// WAV file; false with error set when the WAV file could not be written.
bool sound_stop(bool finished, std::string& error);

// ---------------------------------------------------------------- audio_out.cpp
// The default audio device, 16-bit mono at sample_rate; false when there is
// none. audio_queue plays samples after those queued before.
bool audio_open(uint32_t sample_rate);
void audio_queue(const int16_t* samples, size_t count);
void audio_close(bool play_out);

// ---------------------------------------------------------------- interrupt.cpp
// Ctrl-C, SIGTERM and SIGHUP end the run at the next interrupt_check (the
// machine's poll hook): the file being written removed, the terminal
// restored with the last screen shown, a word on stderr, exit 128 + signal.
void interrupt_watch();
void interrupt_check();
