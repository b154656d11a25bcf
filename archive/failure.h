// The archive code's one way out: a failure the walk cannot go on from (a
// damaged header or code table, a short read, a full disk).
#pragma once

#include <stdint.h>

// Shows the catalogue message and ends the program. The installer's driver
// defines it (driver/resources.cpp: a fatal box); a program that runs the
// decoder alone defines its own, which leaves the decode.
[[noreturn]] void archive_failed(uint16_t message);
