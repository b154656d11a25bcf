// The lh5 encoder: LZ77 over an 8 KB window with hash chains, an optimal
// parse under costs taken from the block's own statistics, and per-block
// canonical Huffman codes (lengths at most 16) sent through the pre-tree.
#pragma once

#include "pack_util.h"

namespace pack {

enum : int { LEVEL_FAST = 1, LEVEL_STRONG = 2 };

// The packed stream of size bytes of data; empty for empty data. The stream
// can be larger than the data (incompressible input): the caller stores
// those files.
Bytes lh5_encode(const uint8_t* data, size_t size, int level = LEVEL_FAST);

} // namespace pack
