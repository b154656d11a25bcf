// ostrin-setup --machine=dosbox|freedos: the installer run on a DOS
// machine, DOSBox or FreeDOS under QEMU, with the runner's key scripts,
// screen dumps, drives and exit codes.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct MachineRun {
    std::string machine;                              // "dosbox" or "freedos"
    std::string setup;                                // SETUP.EXE on the host
    std::string program;                              // its DOS name in its directory, drive D:
    std::vector<std::pair<char, std::string>> drives; // absolute directories, C: among them
    std::string keys;                                 // a key script ("": none)
    std::string screens;                              // where the dumps go ("": nowhere)
    bool mono = false;
    std::string freedos_disk; // the boot diskette ("": OSTRIN_FREEDOS_DISK)
};

// Runs the installer there; the runner's exit code: the installer's, 2 for
// what the machine cannot take, 3 when the key script ran out, 4 when the
// dumps cannot be written, 5 when the machine failed.
int run_on_machine(const MachineRun& run);
