// The constants of the lh5 stream, as the installer's decoder reads it.
#pragma once

namespace pack {

enum {
    LH5_WINDOW = 8192, // farthest distance
    LH5_MIN_MATCH = 3,
    LH5_MAX_MATCH = 256,
    LH5_LITERALS = 256,
    LH5_SYMBOLS = 510,    // literals, then match lengths 3..256
    LH5_POSITIONS = 14,   // position classes
    LH5_PRETREE = 19,     // codes of the literal/length code lengths
    LH5_MAX_BLOCK = 65535 // symbols in a block's 16-bit count
};

// The class of position p = distance - 1: 0 for 0, else its bit length.
inline int position_class(unsigned p) {
    return p ? 32 - __builtin_clz(p) : 0;
}

} // namespace pack
