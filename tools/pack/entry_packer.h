// Packing the chosen files into the archive behind the stub: files of up to
// one chunk several at a time, one per thread; larger ones a batch of chunks
// at a time. Memory stays bounded whatever the sizes.
#pragma once

#include "build_inputs.h"
#include "output_file.h"
#include "progress.h"

namespace pack {

struct PackOptions {
    bool store = false;
    int level = 1;
};

struct PackTotals {
    uint64_t unpacked = 0;
    uint64_t packed = 0;
};

// Appends each file's header and data to out, in order. Throws Failure when
// a file cannot be read or does not have the size it had.
PackTotals pack_entries(const std::vector<const InputFile*>& files, const PackOptions& options,
                        OutputFile& out, Progress& progress);

} // namespace pack
