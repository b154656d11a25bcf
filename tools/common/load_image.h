// Where an MZ executable's load image ends: the archive and anything else
// appended to a SETUP.EXE start there.
#pragma once

#include "pack_util.h"

namespace pack {

// Where the load image of an MZ executable ends: (pages - 1) * 512 + last
// page bytes, a last page of 0 bytes being full. Throws on a file that is not
// an MZ executable or is shorter than its load image.
uint32_t load_image_end(const Bytes& exe);
// The same from the first bytes of a file of file_size bytes.
uint32_t load_image_end(const Bytes& header, uint64_t file_size);

} // namespace pack
