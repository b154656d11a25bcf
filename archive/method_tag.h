// The method tag that opens every entry header: four bytes naming the
// family, then one for the method. The installer, the packer and the tests
// read and write it through these definitions alone.
#pragma once

#include <stdint.h>

enum : uint8_t {
    METHOD_TAG_BYTES = 5,
    METHOD_TAG_STORED = '0',
    METHOD_TAG_LH5 = '1',
};

// The family's four bytes.
inline constexpr char METHOD_TAG_FAMILY[4] = {'Z', 'P', 'L', 'H'};

enum EntryMethod : int8_t {
    ENTRY_METHOD_UNKNOWN = -1,
    ENTRY_METHOD_STORED = 0,
    ENTRY_METHOD_LH5 = 1,
};

inline EntryMethod entry_method_of(const uint8_t* tag) {
    for (uint8_t i = 0; i < sizeof METHOD_TAG_FAMILY; ++i) {
        if (tag[i] != static_cast<uint8_t>(METHOD_TAG_FAMILY[i])) {
            return ENTRY_METHOD_UNKNOWN;
        }
    }
    return tag[4] == METHOD_TAG_STORED ? ENTRY_METHOD_STORED
           : tag[4] == METHOD_TAG_LH5  ? ENTRY_METHOD_LH5
                                       : ENTRY_METHOD_UNKNOWN;
}
