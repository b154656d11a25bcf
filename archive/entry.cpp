// The current entry's header record. Apart from the header walk
// (entry_header.cpp), since the decoder counts its packed_size down: the
// programs that run the decoder alone (the ostrin_codec library) have the
// record without the walk.
#include "archive/entry_header.h"

EntryHeader entry_header;
