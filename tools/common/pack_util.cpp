#include "pack_util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pack {

Bytes read_file(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw Failure("cannot open " + path + ": " + std::strerror(errno));
    Bytes bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    bool failed = std::ferror(file);
    std::fclose(file);
    if (failed)
        throw Failure("cannot read " + path);
    return bytes;
}

std::string printable(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
    }
    return out;
}

void write_file(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw Failure("cannot create " + path + ": " + std::strerror(errno));
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        throw Failure("cannot write " + path);
}

} // namespace pack
