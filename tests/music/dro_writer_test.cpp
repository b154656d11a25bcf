// The runner's FM capture: the DOSBox raw OPL 2.0 layout, read back by a
// small decoder written from the format's description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dro_writer.h"

namespace {

// Holds a capture with its delays resolved: each write carries its real register number and the
// milliseconds elapsed before it.
struct Decoded {
    std::string signature;
    uint16_t major, minor;
    uint32_t pairs, length_ms;
    uint8_t hardware, format, compression;
    struct Write {
        uint8_t reg, value;
        uint32_t ms;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
};

// Reads a little-endian number of up to four bytes, highest byte first: 02 00 gives 0, then 0 << 8
// | 2 = 2. A read past the end throws through at().
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes; i-- > 0;) {
        value = value << 8 | b.at(at + i);
    }
    return value;
}

// Walks the 26-byte header, the register map and then the code and value pairs. The input needs at
// least 8 bytes, since the signature is copied without a bounds check.
Decoded decode(const std::vector<uint8_t>& b) {
    Decoded d{};
    d.signature.assign(b.begin(), b.begin() + 8);
    d.major = static_cast<uint16_t>(le(b, 8, 2));
    d.minor = static_cast<uint16_t>(le(b, 10, 2));
    d.pairs = le(b, 12, 4);
    d.length_ms = le(b, 16, 4);
    d.hardware = b.at(20), d.format = b.at(21), d.compression = b.at(22);
    uint8_t short_delay = b.at(23), long_delay = b.at(24), map_length = b.at(25);
    size_t at = 26 + map_length;
    // The pair count covers delays as well as register writes.
    EXPECT_EQ(b.size(), at + 2 * d.pairs);
    uint32_t ms = 0;
    for (; at + 1 < b.size(); at += 2) {
        uint8_t code = b[at], value = b[at + 1];
        // Delays are stored less one: a short value of 0 means 1 ms and 255 means 256 ms, while a
        // long one counts in steps of 256 ms. So 988 ms can be long 2 (768) plus short 219 (220).
        if (code == short_delay) {
            ms += value + 1u;
        } else if (code == long_delay) {
            ms += (value + 1u) * 256;
        } else {
            EXPECT_LT(code, map_length);
            d.writes.push_back({b.at(26 + code), value, ms});
        }
    }
    return d;
}

// One register write is two port writes at the same tick, the index to 0x388 and then the data to
// 0x389.
std::vector<host::PortWrite> fm(uint8_t reg, uint8_t value, uint64_t tick) {
    return {{0x388, reg, tick}, {0x389, value, tick}};
}

std::vector<host::PortWrite> join(std::initializer_list<std::vector<host::PortWrite>> parts) {
    std::vector<host::PortWrite> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(DroWriter, HeaderSaysVersion2Opl2Uncompressed) {
    std::string error;
    Decoded d = decode(dro::encode(fm(0x20, 0x01, 0), error));
    EXPECT_EQ(d.signature, "DBRAWOPL");
    EXPECT_EQ(d.major, 2);
    EXPECT_EQ(d.minor, 0);
    EXPECT_EQ(d.hardware, 0);
    EXPECT_EQ(d.format, 0);
    EXPECT_EQ(d.compression, 0);
    EXPECT_EQ(d.writes, (std::vector<Decoded::Write>{{0x20, 0x01, 0}}));
}

// Ticks become milliseconds at the rate the record itself programs:
// 65,536 clocks a tick at power-on, then 5,966 (200 a second).
TEST(DroWriter, DelaysFollowTheTimerAsProgrammed) {
    // The first chip write is at tick 10 yet decodes to 0 ms, as time runs from that write. The
    // timer's divisor arrives low byte first: 0x174E = 5966.
    std::vector<host::PortWrite> writes = join({
        fm(0xB0, 0x00, 10),                                     // 10 ticks into the run
        fm(0xB1, 0x00, 28),                                     // 18 slow ticks: 988 ms
        {{0x43, 0x36, 28}, {0x40, 0x4E, 28}, {0x40, 0x17, 28}}, // 5966
        {{0x61, 0x03, 30}, {0x20, 0x20, 30}},                   // not the chip
        fm(0xA0, 0x41, 228),                                    // 200 fast ticks: 1 s
        fm(0xB0, 0x2D, 229),                                    // one: 5 ms
        fm(0xB0, 0x0D, 229 + 200 * 70),                         // 70 s: long delays
    });
    std::string error;
    Decoded d = decode(dro::encode(writes, error));
    // Clocks are summed before the division, so rounding does not pile up: the four times are 988,
    // 1988, 1993 and 71994 ms. The ull factor keeps the products in 64 bits.
    uint32_t t1 = 18 * 65536 * 1000ull / 1193182;
    uint32_t t2 = (18 * 65536 + 200 * 5966) * 1000ull / 1193182;
    uint32_t t3 = (18 * 65536 + 201 * 5966) * 1000ull / 1193182;
    uint32_t t4 = (18 * 65536 + 14201ull * 5966) * 1000ull / 1193182;
    EXPECT_EQ(d.writes, (std::vector<Decoded::Write>{{0xB0, 0x00, 0},
                                                     {0xB1, 0x00, t1},
                                                     {0xA0, 0x41, t2},
                                                     {0xB0, 0x2D, t3},
                                                     {0xB0, 0x0D, t4}}));
    // Nothing is added after the last write.
    EXPECT_EQ(d.length_ms, t4);
}

TEST(DroWriter, MoreRegistersThanTheCodeMapHoldsIsAnError) {
    std::vector<host::PortWrite> writes;
    // Registers 0 to 126 are 127 different ones, one too many: 126 registers and the two delay
    // codes already make 128.
    for (int reg = 0; reg < 127; ++reg) {
        auto one = fm(static_cast<uint8_t>(reg), 0, 0);
        writes.insert(writes.end(), one.begin(), one.end());
    }
    std::string error;
    EXPECT_TRUE(dro::encode(writes, error).empty());
    EXPECT_FALSE(error.empty());
    // Dropping the last two port writes removes exactly one register, which leaves the 126 that
    // fit.
    writes.resize(writes.size() - 2);
    error.clear();
    EXPECT_EQ(decode(dro::encode(writes, error)).writes.size(), 126u);
}

} // namespace
