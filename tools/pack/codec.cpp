#include "codec.h"

namespace pack {

// Stands in for archive/crc16.cpp until the installer's table lands.
uint16_t crc16(const uint8_t* bytes, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc = static_cast<uint16_t>(crc ^ bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 1 ? crc >> 1 ^ 0xA001 : crc >> 1);
    }
    return crc;
}

bool lh5_decode(const uint8_t*, size_t, size_t, Bytes&, std::string& error) {
    error = "this build of ostrin-pack has no decoder yet";
    return false;
}

} // namespace pack
