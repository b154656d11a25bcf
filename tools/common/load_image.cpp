// Where an MZ executable's load image ends, apart from the archive code so
// that the runner finds the installer's settings record with it.
#include "load_image.h"

#include "archive/mz_image.h"

namespace pack {

uint32_t load_image_end(const Bytes& exe) {
    return load_image_end(exe, exe.size());
}

uint32_t load_image_end(const Bytes& exe, uint64_t file_size) {
    if (exe.size() < MZ_HEADER_BYTES || exe[0] != 'M' || exe[1] != 'Z')
        throw Failure("not an MZ executable");
    uint16_t last_page = get16(&exe[MZ_LAST_PAGE_AT]);
    uint16_t pages = get16(&exe[MZ_PAGES_AT]);
    if (pages == 0 || last_page > MZ_PAGE_BYTES)
        throw Failure("MZ header has an impossible page count");
    uint32_t end = mz_image_end(last_page, pages);
    if (end < MZ_HEADER_BYTES)
        throw Failure("MZ header says the load image ends inside the header");
    if (end > file_size)
        throw Failure("executable is shorter (" + std::to_string(file_size) +
                      " bytes) than its load image (" + std::to_string(end) + " bytes)");
    return end;
}

} // namespace pack
