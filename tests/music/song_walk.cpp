#include "song_walk.h"

// fm_block is constant-initialised, so it is complete before this copy.
const FmBlock BUILTIN_BLOCK = fm_block;
