// The lh5 stream as the installer's decoder reads it: the constants are the
// installer's own (archive/lh5_format.h).
#pragma once

#include "archive/lh5_format.h"

namespace pack {

// The class of position p = distance - 1: 0 for 0, else its bit length.
inline int position_class(unsigned p) {
    return p ? 32 - __builtin_clz(p) : 0;
}

} // namespace pack
