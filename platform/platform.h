// The one seam between the installer and the machine it runs on.
//
// Everything in driver/, archive/, ui/ and music/ reaches DOS, the BIOS and
// the hardware only through the declarations below. Two targets implement
// them: platform/dos (real mode, int 21h / int 10h / int 16h, ports) and
// platform/host (a simulated PC on Linux). platform/common holds code that
// is written once over these primitives (streams, console formatting).
//
// Conventions: drives are numbered 1 = A:, 2 = B:, 3 = C:; screen positions
// are 1-based (column, row); a far address is segment * 65536 + offset.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Far memory accessors (inline on each target) and port I/O.
#include "far_access.h"

// ---------------------------------------------------------------- mem.h
// memcpy, memset, memmove, memcmp, strlen: the C library's on the host, the
// DOS platform's own in real mode.
#include "mem.h"

// ---------------------------------------------------------------- DOS files
// Handles: a DOS file handle, or -1. A create of a name DOS opens as a
// device (CON, a loaded driver's EMMXXXX0) closes the device again: -1.
int16_t dos_open_read(const char* path);                         // 3Dh mode 0
int16_t dos_create(const char* path);                            // 3Ch, truncates
uint16_t dos_read(int16_t handle, void* buffer, uint16_t count); // bytes read, 0 on error
// Reads into segment:0000 (a block of dos_alloc_block); at most 65520 bytes.
uint16_t dos_read_far(int16_t handle, uint16_t segment, uint16_t count);
uint16_t dos_write(int16_t handle, const void* buffer, uint16_t count); // bytes written
// Writes from segment:0000; at most 65520 bytes.
uint16_t dos_write_far(int16_t handle, uint16_t segment, uint16_t count);
enum { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };
// New position, or -1 on failure.
int32_t dos_seek(int16_t handle, int32_t offset, uint8_t whence);
void dos_close(int16_t handle);
int16_t dos_delete(const char* path); // 0 or -1
int16_t dos_mkdir(const char* path);  // 0 or -1, one level per call
int16_t dos_chdir(const char* path);  // 0 or -1; may name another drive's directory
uint16_t dos_get_drive(void);         // 1 = A:
void dos_set_drive(uint16_t drive);   // a drive that does not exist is ignored
// Free bytes of the current drive: clusters * sectors * bytes, modulo 2^32;
// 0 when DOS rejects the drive.
uint32_t dos_free_bytes(void);

// ---------------------------------------------------------------- streams
// The run-time library's binary streams ("wb" creates or truncates, "rb"
// opens for reading). Writes go straight to DOS, so a short count is seen
// at the write that came up short. Written once in platform/common.
struct Stream;
Stream* stream_open(const char* path, const char* mode); // none: nullptr
uint16_t stream_write(Stream* stream, const void* buffer, uint16_t count);
uint16_t stream_write_far(Stream* stream, uint16_t segment, uint16_t count);
void stream_close(Stream* stream);
// Closes every open stream; dos_exit does it before the process ends.
void stream_close_all(void);

// ---------------------------------------------------------------- memory
// 4096-paragraph (64 KB) conventional-memory blocks: segment, or 0 when DOS
// refuses.
uint16_t dos_alloc_block(void);
void dos_free_block(uint16_t segment);
// The program's heap; nullptr when it is exhausted.
void* heap_alloc(uint16_t bytes);
void heap_free(void* block);

// ---------------------------------------------------------------- process
// Element 0 of the argument vector: the full DOS path of the running
// executable.
const char* program_path(void);
// Writes out and closes open streams and ends the process with the code.
[[noreturn]] void dos_exit(uint8_t code);

// ---------------------------------------------------------------- critical errors
// DOS calls the handler from inside a failing disk operation with the low
// byte of the error code (0..15, later DOS also 16..20) and the status word
// (top bit clear for a disk error; then its low byte is the drive, 0 = A:).
// The handler answers one of four:
//   CRIT_RETRY  repeat the operation (a new failure calls the handler again);
//   CRIT_FAIL   the failing service returns to its caller as failed;
//   CRIT_IGNORE never given by the installer: DOS goes on as if the
//               operation had succeeded where it allows that (else fails the
//               service); the simulated DOS fails it as with CRIT_FAIL;
//   CRIT_ABORT  the service fails as with CRIT_FAIL and, the moment it has
//               returned (before its caller sees the result), the platform
//               calls critical_error_abort(), which ends the program.
// Inside the handler only the console and keyboard may be used: real DOS
// is in the middle of a call and allows nothing else, which is why ending
// the program waits until the failing call has returned.
enum { CRIT_IGNORE = 0, CRIT_RETRY = 1, CRIT_ABORT = 2, CRIT_FAIL = 3 };
typedef uint16_t (*CriticalErrorHandler)(uint16_t error_code, uint16_t status);
void dos_set_critical_handler(CriticalErrorHandler handler);

// ---------------------------------------------------------------- interrupts
// Interrupt vectors as far addresses. The timer stub is the platform's
// entry for interrupt 8: it calls fm_tick (music/) with interrupts disabled
// and, when that returns a nonzero far address, passes the interrupt on to
// it as if the interrupt had gone there directly; a zero return means
// fm_tick has sent the end-of-interrupt itself.
uint32_t int_get_vector(uint8_t number);
void int_set_vector(uint8_t number, uint32_t far_address);
uint32_t timer_stub_address(void);

// ---------------------------------------------------------------- BIOS video
enum : uint8_t { TEXT_MODE_COLOR = 3 }; // 80 x 25 colour text
enum : uint16_t { COLOR_SEGMENT = 0xB800, MONO_SEGMENT = 0xB000 };
// The segment of the text page in a video mode: the colour page in mode 3,
// the monochrome page in any other (an adapter that cannot show mode 3
// stays in its mode 7). The one rule for the screen primitives, the
// console and the simulated adapter.
inline uint16_t text_page_segment(uint8_t mode) {
    return mode == TEXT_MODE_COLOR ? COLOR_SEGMENT : MONO_SEGMENT;
}
void bios_set_video_mode(uint8_t mode); // int 10h/00h, clears the screen
uint8_t bios_get_video_mode(void);      // int 10h/0Fh
// int 10h/03h for page 0: shape = start line << 8 | end line,
// position = row << 8 | column (0-based, as the BIOS keeps it).
void bios_get_cursor(uint16_t* shape, uint16_t* position);
void bios_set_cursor_shape(uint16_t shape);       // int 10h/01h
void bios_set_cursor_position(uint16_t position); // int 10h/02h, page 0: row << 8 | column

// ---------------------------------------------------------------- keyboard
uint16_t bios_read_key(void); // int 16h/00h: scan code << 8 | character
uint8_t dos_read_char(void);  // int 21h/07h: extended keys as 0, then the scan code
// The BIOS keyboard buffer's head and tail words live in the BIOS data area
// at 0040:001A and 0040:001C (reached through far_access.h).
enum { BDA_SEGMENT = 0x0040, BDA_KEYBOARD_HEAD = 0x001A, BDA_KEYBOARD_TAIL = 0x001C };

// ---------------------------------------------------------------- console
// The run-time library's text console: output at the console cursor in the
// current text attribute, written into video memory; the cursor advances.
void con_set_attr(uint8_t attribute); // foreground bits 0-3, background 4-6
uint8_t con_start_attr(void);         // the attribute in effect at start
void con_goto(uint8_t column, uint8_t row);
void con_put_char(uint8_t ch);
// The same for count characters, the cursor set once at the end.
void con_put_chars(const uint8_t* chars, uint16_t count);
// con_goto(column, row), then con_put_chars, with the cursor set once.
void con_put_chars_at(uint8_t column, uint8_t row, const uint8_t* chars, uint16_t count);
void con_clear_eol(void);
// For the platforms' start-up: the attribute under the cursor becomes the
// start attribute and the current one; and the current one, for the host.
void console_start(void);
uint8_t console_current_attr(void);
// Formatted output over con_put_chars, written once in platform/common:
// "%10lu", "%3lu" (32-bit unsigned, right-aligned), "%c", and a lone "%"
// at the end of the format prints a percent sign.
void con_printf(const char* format, uint32_t first = 0, uint32_t second = 0);
// con_goto(column, row), then con_printf, with the cursor set once.
void con_printf_at(uint8_t column, uint8_t row, const char* format, uint32_t first = 0,
                   uint32_t second = 0);

// ---------------------------------------------------------------- speaker and time
void speaker_on(uint16_t frequency_hz); // PIT channel 2, port 61h bits 0-1
void speaker_off(void);
void delay_ms(uint16_t milliseconds); // busy wait

// ---------------------------------------------------------------- provided by the program
// The three routines the platform calls in the program. On DOS they are
// linked in by name (start.S and process.cpp); the simulated PC is handed
// them at run time (host_machine.h: run_program, set_timer_body,
// set_critical_abort), so that the host platform is a library of its own.
// The entry after start-up (driver/setup_main.cpp); never returns.
[[noreturn]] void setup_main(void);
// The body behind the timer stub (music/fm_tick.cpp).
extern "C" uint32_t fm_tick(void);
// The way out after a critical error answered CRIT_ABORT
// (driver/critical_error.cpp); never returns.
[[noreturn]] void critical_error_abort(void);
