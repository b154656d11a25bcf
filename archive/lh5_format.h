// The lh5 stream as every part of this system reads and writes it: the
// installer's decoder (C++ and the real-mode assembly, which includes this
// file through the preprocessor), the packer's encoder and the tests' own
// writer. Plain macros, so that assembly can use them too.
#pragma once

#define LH5_WINDOW 8192      // the sliding window: the farthest distance
#define LH5_WINDOW_MASK 8191 // a window position from any index
#define LH5_LITERALS 256     // symbols 0-255 are bytes
#define LH5_MIN_MATCH 3
#define LH5_MAX_MATCH 256
#define LH5_SYMBOLS 510     // literals, then match lengths 3..256
#define LH5_MATCH_BIAS 253  // symbol - 253 = match length
#define LH5_POSITIONS 14    // position classes: 0, 1, then the bit length
#define LH5_PRETREE 19      // the code of the literal/length code lengths
#define LH5_MAX_BLOCK 65535 // symbols a block's 16-bit count can say (0: 65536)
#define LH5_MAX_CODE_BITS 16
// How a block header sends its codes: the bits of each count, and the
// pre-tree's 2-bit run of zero lengths after its third length.
#define LH5_PRETREE_COUNT_BITS 5
#define LH5_SYMBOL_COUNT_BITS 9
#define LH5_POSITION_COUNT_BITS 4
#define LH5_PRETREE_SKIP_INDEX 3
// The decoder's lookup tables: the top bits of the stream it looks up at
// once for the literal/length code and for the pre-tree or position code.
#define LH5_SYMBOL_TABLE_BITS 12
#define LH5_AUX_TABLE_BITS 8
