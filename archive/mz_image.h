// The MZ executable's load image: the installer's archive begins where the
// header says the image ends. One definition for the installer, the
// packer, the runner, the DOS build's MZ writer and the tests.
#pragma once

#include <stdint.h>

enum : uint16_t {
    MZ_HEADER_BYTES = 32, // the header without relocations, as mzwrite makes it
    MZ_PAGE_BYTES = 512,
    MZ_LAST_PAGE_AT = 2, // bytes in the last page, 0 for a full one
    MZ_PAGES_AT = 4,     // pages of the image, the header's included
};

// The image's end from the header's two words: (pages - 1) * 512 + the
// last page's bytes, a last page of 0 bytes being full.
inline uint32_t mz_image_end(uint16_t last_page_bytes, uint16_t pages) {
    return (static_cast<uint32_t>(pages) - 1) * MZ_PAGE_BYTES +
           (last_page_bytes == 0 ? uint32_t{MZ_PAGE_BYTES} : uint32_t{last_page_bytes});
}

// The same from the header's first bytes (at least MZ_PAGES_AT + 2).
inline uint32_t mz_image_end(const uint8_t* header) {
    return mz_image_end(
        static_cast<uint16_t>(header[MZ_LAST_PAGE_AT] | header[MZ_LAST_PAGE_AT + 1] << 8),
        static_cast<uint16_t>(header[MZ_PAGES_AT] | header[MZ_PAGES_AT + 1] << 8));
}

// The two words for an image of image_bytes, header included.
inline uint16_t mz_last_page_bytes(uint32_t image_bytes) {
    return static_cast<uint16_t>(image_bytes % MZ_PAGE_BYTES);
}
inline uint16_t mz_pages(uint32_t image_bytes) {
    return static_cast<uint16_t>((image_bytes + MZ_PAGE_BYTES - 1) / MZ_PAGE_BYTES);
}
