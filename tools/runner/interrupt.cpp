// Ctrl-C, and the other signals that end a run (SIGTERM, SIGHUP): the
// handler only notes the signal; the run is ended at the machine's next poll
// (a DOS call, a port access, a key wait), outside the handler, where the
// program is between two steps. The
// file the installer was writing is removed, since it would be left half
// written; the terminal is given back with the last screen on it, the WAV
// file completed, and the exit code is 128 + the signal's number (130 after
// Ctrl-C), as a shell reports a program a signal ended.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host_machine.h"
#include "runner.h"

namespace {

volatile sig_atomic_t stop_signal;

void note_signal(int number) {
    stop_signal = number;
}

} // namespace

void interrupt_watch() {
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void interrupt_check() {
    if (stop_signal == 0) {
        return;
    }
    int number = stop_signal;
    std::vector<std::string> removed = host::remove_files_being_written();
    // After a hang-up there is no terminal left to show the screen on.
    terminal_stop(number != SIGHUP);
    std::string ignored;
    sound_stop(false, ignored);
    // One wording for the three: each is the user (or the session) ending
    // the run, and the exit code tells them apart.
    fprintf(stderr, "ostrin-setup: the installation was interrupted\n");
    for (const std::string& path : removed) {
        fprintf(stderr, "ostrin-setup: removed the half-written %s\n", path.c_str());
    }
    exit(128 + number);
}
