// Archives as the packer lays them out, built entry by entry for the tests:
// headers with their byte sums, stored or lh5 data (support/lh5_writer.h),
// the end marker.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/method_tag.h"
#include "support/lh5_writer.h"

namespace archive_builder {

using Bytes = std::vector<uint8_t>;

// CRC-16/ARC, bit by bit: written apart from the installer's table code.
inline uint16_t crc16(const Bytes& data) {
    uint16_t crc = 0;
    for (uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
        }
    }
    return crc;
}

// One entry as the archive holds it.
struct Entry {
    Entry(std::string entry_name, Bytes entry_data, char entry_method = '1')
        : name(std::move(entry_name)), data(std::move(entry_data)), method(entry_method) {}
    std::string name;
    Bytes data;        // the unpacked file
    char method = '1'; // the fifth tag character
    Bytes packed;      // empty: stored data or the writer's lh5 stream
    int crc = -1;      // -1: the data's CRC
    uint8_t reserved[2] = {0, 0};
    int name_length = -1;       // -1: the name's length
    int64_t unpacked_size = -1; // -1: the data's size
};

inline Bytes pack(const Entry& entry) {
    if (!entry.packed.empty()) {
        return entry.packed;
    }
    if (entry.method == '0' || entry.data.empty()) {
        return entry.data;
    }
    return lh5::encode(entry.data);
}

inline void put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

inline Bytes header_of(const Entry& entry, uint32_t packed_size) {
    Bytes body(METHOD_TAG_FAMILY, METHOD_TAG_FAMILY + sizeof METHOD_TAG_FAMILY);
    body.push_back(static_cast<uint8_t>(entry.method));
    put32(body, packed_size);
    put32(body, static_cast<uint32_t>(entry.unpacked_size >= 0
                                          ? entry.unpacked_size
                                          : static_cast<int64_t>(entry.data.size())));
    uint16_t crc = entry.crc >= 0 ? static_cast<uint16_t>(entry.crc) : crc16(entry.data);
    body.push_back(static_cast<uint8_t>(crc));
    body.push_back(static_cast<uint8_t>(crc >> 8));
    body.push_back(entry.reserved[0]);
    body.push_back(entry.reserved[1]);
    body.push_back(
        static_cast<uint8_t>(entry.name_length >= 0 ? entry.name_length : entry.name.size()));
    body.insert(body.end(), entry.name.begin(), entry.name.end());
    uint8_t sum = 0;
    for (uint8_t byte : body) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    // The size and the checksum go before the body.
    body.insert(body.begin(), {static_cast<uint8_t>(body.size()), sum});
    return body;
}

inline Bytes entry_bytes(const Entry& entry) {
    Bytes packed = pack(entry);
    Bytes out = header_of(entry, static_cast<uint32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// The entries and the end marker.
inline Bytes archive_of(const std::vector<Entry>& entries) {
    Bytes out;
    for (const Entry& entry : entries) {
        Bytes bytes = entry_bytes(entry);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out.push_back(0);
    return out;
}

} // namespace archive_builder
