// Control of the simulated PC, for the runner (tools/runner) and the tests.
// The installer itself never includes this: it sees only platform.h.
//
// Everything is deterministic: time advances only when a test, the runner's
// real-time clock (interactive runs) or delay_ms says so; keys come only
// from the key source; disks change only when told to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// ------------------------------------------------------------ the machine
// Power-on state: memory cleared, BIOS data area set up (keyboard buffer
// empty, tick count 0), video mode 3, cursor shape 0x0607, interrupt 8 at the
// BIOS handler, PIT channel 0 at divisor 0 (65536), no drives mapped, all DOS
// handles closed, heap and blocks back to their defaults, FM chip present.
void reset_machine();

// Runs entry until the program calls dos_exit and returns its exit code.
// dos_exit leaves the program's frames by longjmp. The installer itself is
// run by run_installer (tools/runner/installer_run.h), which also hands the
// machine the installer's timer body and critical-error way out.
int run_program(void (*entry)());

// The routines the machine calls in the program besides its entry
// (platform.h, "provided by the program"): the body behind the timer stub
// (the installer's fm_tick) and the way out after a critical error answered
// CRIT_ABORT (critical_error_abort). reset_machine clears both: the stub
// then only acknowledges the interrupt, and an abort with no way out stops
// the test process.
void set_timer_body(uint32_t (*body)());
void set_critical_abort(void (*way_out)());

// ------------------------------------------------------------ DOS (dos_*.cpp)
// Names follow DOSBox 0.74 (dos_names.cpp has the rules); a host directory
// without owner write permission is a read-only medium, a host file without
// it a read-only file. A: and B: can be selected even when not mapped, as on
// a PC; other unmapped letters cannot.
void map_drive(char letter, const std::string& host_directory);
// The DOS name a file of the drive's root directory is shown under, which
// this returns: its own name in upper case when that is an 8.3 name, else a
// short name made as DOSBox makes them (the name's first six characters that
// DOS allows, "~1" and the extension's first three: my-game-setup.exe is
// MY-GAM~1.EXE).
std::string show_file_in_root(char letter, const std::string& host_name);
void set_current_drive(char letter);                // as at program start
void set_program_path(const std::string& dos_path); // element 0, e.g. "D:\\SETUP.EXE"
// Free space reported for the drive instead of the real free space (which
// is the host's, clamped to 32 bits).
void set_free_bytes(char letter, uint32_t bytes);
// Bytes that may still be written to the drive; past it writes come up short,
// with no error. The free space reported does not follow it.
void set_disk_budget(char letter, uint64_t bytes);
void set_blocks_available(int count); // 64 KB blocks DOS grants: 0, 1 or 2
void set_heap_limit(uint32_t bytes);  // heap_alloc fails past this many bytes
// Removable media and faults, raised as DOS raises them: the critical-error
// handler is called from inside the failing call.
void set_drive_ready(char letter, bool ready);  // false: no disk, code 2
void set_write_protected(char letter, bool on); // code 0 on writes
// The next DOS disk operation on the drive raises this critical error (code
// 0..20) before it is carried out; retried operations raise it again until
// cleared with code -1.
void set_drive_fault(char letter, int code);
// The same, raised as an error that is not a disk error (status bit 15 set,
// as DOS reports a character device or a damaged allocation table in
// memory); cleared with code -1 here or by set_drive_fault.
void set_device_fault(char letter, int code);
// Host path where a DOS path lands ("" when it maps nowhere).
std::string host_path_of(const std::string& dos_path);
int open_handle_count(); // files open, the five standard handles not counted
// Closes and deletes every file the program created and still has open (an
// interrupted run's half-written file); their host paths.
std::vector<std::string> remove_files_being_written();

// ------------------------------------------------------------ keyboard
// Called when the program waits for a key and the BIOS buffer is empty: put
// the next key in key and return true, or return false when there are no
// more keys (the runner then stops the program with exit code 3).
using KeySource = std::function<bool(uint16_t& key)>;
void set_key_source(KeySource source);
// Called at every keyboard wait, before the key is taken (screen dumps).
void set_wait_hook(std::function<void()> hook);
void type_ahead(uint16_t key); // straight into the BIOS keyboard buffer

// ------------------------------------------------------------ video
void set_monochrome(bool mono); // the adapter stays in mode 7
uint8_t video_mode();
uint16_t video_segment();   // 0xB800 or 0xB000, by the mode
const uint8_t* text_page(); // the 4000 bytes of the page shown
uint16_t cursor_shape();    // start line << 8 | end line
uint16_t cursor_position(); // row << 8 | column, 0-based
uint8_t console_attr();     // the console's current text attribute
std::string screen_text();  // 25 rows of UTF-8 (code page 437), '\n' after each

// ------------------------------------------------------------ timer, ports, sound
void advance_ticks(uint32_t count);    // count timer interrupts (interrupt 8)
uint16_t pit_divisor();                // channel 0; 0 means 65536
uint32_t bios_tick_count();            // 0040:006C
uint32_t bios_timer_calls();           // times the BIOS interrupt-8 handler ran
uint32_t bios_timer_handler_address(); // F000:FEA5, interrupt 8's vector at power-on
uint32_t eoi_count();                  // end-of-interrupt commands (0x20 to port 0x20)
uint8_t fm_register(uint8_t index);    // the FM chip's register as last written
// Interactive runs: timer interrupts follow the wall clock (fired at keyboard
// waits, DOS calls and port accesses, and by catch_up_clock), delay_ms waits
// on the wall clock, and view (if any) is called about 25 times a second
// while the program runs, to show the screen. Off unless set;
// reset_machine leaves the setting alone.
void set_real_time(bool on, std::function<void()> view = nullptr);
void catch_up_clock(); // for a key source that waits on the terminal
// Called at every DOS call, port access and keyboard wait, outside
// interrupts, in every run: a point between two steps of the program where
// the runner may end it (a Ctrl-C). reset_machine leaves it alone.
void set_poll_hook(std::function<void()> hook);
struct PortWrite {
    uint16_t port;
    uint8_t value;
    uint64_t tick; // timer interrupts fired before the write, one being handled included
};
const std::vector<PortWrite>& port_writes();
// Whether port_writes keeps a record (on unless switched off); reset_machine
// leaves the setting alone.
void set_port_recording(bool on);
// Called with every port write and the simulated time it happens at, in PIT
// input clocks (1,193,181 a second) since power-on, before the write takes
// effect; reset_machine leaves it alone.
using PortListener = std::function<void(uint16_t port, uint8_t value, uint64_t clock)>;
void set_port_listener(PortListener listener);
uint64_t pit_clocks();             // the simulated time now, in the same clocks
void set_fm_present(bool present); // status port reads 0x06, or 0xFF
struct Beep {
    uint16_t frequency_hz;
    uint32_t duration_ms;
};
const std::vector<Beep>& beeps();

} // namespace host
