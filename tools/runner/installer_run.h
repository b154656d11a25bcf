// The installer as the simulated PC runs it, for the runner and the tests.
#pragma once

// Resets every module of the installer (reset_installer), hands the machine
// the installer's timer body (fm_tick) and critical-error way out
// (critical_error_abort), runs setup_main and returns its exit code. The
// machine itself (drives, keys, reset_machine) is the caller's to set up.
int run_installer();
