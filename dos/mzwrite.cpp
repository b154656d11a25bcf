// Wraps the raw load image in a 32-byte MZ header without relocations.
// The page counts cover header and image exactly, so the archive appended
// behind the file starts at (pages - 1) * 512 + last-page bytes. The image
// tells its own layout: bytes 2-3 are the data segment's paragraph, bytes
// 4-5 the paragraphs the program needs from its load start and bytes 6-7
// the top of the stack in the data segment. The initial SS:SP is that stack,
// so that nothing lands outside the program's memory before start-up has
// run.
//
// mzwrite IMAGE OUTPUT LIMIT: fails when header + image exceed LIMIT bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive/mz_image.h"

namespace {

void put16(std::vector<uint8_t>& header, size_t at, uint32_t value) {
    header[at] = static_cast<uint8_t>(value);
    header[at + 1] = static_cast<uint8_t>(value >> 8);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mzwrite IMAGE OUTPUT LIMIT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};
    if (image.size() < 8) {
        std::fprintf(stderr, "mzwrite: cannot read %s\n", argv[1]);
        return 1;
    }
    const size_t header_bytes = MZ_HEADER_BYTES;
    const size_t file_bytes = header_bytes + image.size();
    const unsigned long limit = std::strtoul(argv[3], nullptr, 10);
    const uint32_t image_paragraphs = static_cast<uint32_t>((image.size() + 15) / 16);
    const uint32_t data_paragraph = static_cast<uint32_t>(image[2] | image[3] << 8);
    const uint32_t needed_paragraphs = static_cast<uint32_t>(image[4] | image[5] << 8);
    const uint32_t stack_top = static_cast<uint32_t>(image[6] | image[7] << 8);
    const uint32_t extra =
        needed_paragraphs > image_paragraphs ? needed_paragraphs - image_paragraphs : 0;

    std::vector<uint8_t> header(header_bytes, 0);
    header[0] = 'M';
    header[1] = 'Z';
    put16(header, MZ_LAST_PAGE_AT, mz_last_page_bytes(static_cast<uint32_t>(file_bytes)));
    put16(header, MZ_PAGES_AT, mz_pages(static_cast<uint32_t>(file_bytes)));
    put16(header, 6, 0);                 // relocations
    put16(header, 8, header_bytes / 16); // header paragraphs
    put16(header, 10, extra);            // minimum extra paragraphs
    put16(header, 12, 0xFFFF);           // maximum: start-up shrinks
    put16(header, 14, data_paragraph);   // SS
    put16(header, 16, stack_top);        // SP
    put16(header, 20, 0);                // IP
    put16(header, 22, 0);                // CS
    put16(header, 24, header_bytes);     // relocation table offset

    std::printf("%s: load image %zu bytes (limit %lu), memory with the PSP %u bytes\n", argv[2],
                file_bytes, limit, (needed_paragraphs + 16) * 16);
    if (file_bytes > limit) {
        std::fprintf(stderr, "mzwrite: the load image is %zu bytes, %zu over the limit\n",
                     file_bytes, static_cast<size_t>(file_bytes - limit));
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), header_bytes);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    return out.good() ? 0 : 1;
}
