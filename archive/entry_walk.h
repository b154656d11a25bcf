// One entry of the archive, from its header to its verdict: the installer's
// rules (the name, the method, the stored and lh5 data, running out, the
// CRC-16), shared by the installer, the packer, the fuzz target and the
// tests, so that all of them give the same verdict.
#pragma once

#include <stdint.h>

#include "archive/archive_io.h"
#include "archive/entry_status.h"

// The entry in entry_header, its packed data next from input, through
// output, with window as the decoder's 8192-byte window (the same buffer for
// every entry). Every status but those that end the walk (entry_ends_walk)
// leaves input at the next header.
EntryStatus walk_entry(const ArchiveInput& input, const EntryOutput& output, uint8_t* window);
