// The runner's FM capture: the DOSBox raw OPL 2.0 layout, read back by the
// tests' reader written from the format's description.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dro_writer.h"
#include "support/dro_reader.h"

namespace {

using dro_reader::Write;

// An unreadable capture fails the test here but does not stop it: the caller still gets the
// capture, and its own comparisons run and report too.
dro_reader::Capture decode(const std::vector<uint8_t>& bytes) {
    dro_reader::Capture capture = dro_reader::parse(bytes);
    EXPECT_TRUE(capture.valid);
    return capture;
}

// One register write as the chip sees it: the register number at port 388h, then its value at
// 389h, both at the same tick. The data port acts on the register selected last, so the order of
// the pair matters.
std::vector<host::PortWrite> fm(uint8_t reg, uint8_t value, uint64_t tick) {
    return {{0x388, reg, tick}, {0x389, value, tick}};
}

// Appends the parts as they are given, without sorting by tick, so callers list them in time
// order.
std::vector<host::PortWrite> join(std::initializer_list<std::vector<host::PortWrite>> parts) {
    std::vector<host::PortWrite> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(DroWriter, HeaderSaysVersion2Opl2Uncompressed) {
    std::string error;
    std::vector<uint8_t> bytes = dro::encode(fm(0x20, 0x01, 0), error);
    // The length of 12 is passed because the text holds zero bytes, at which a plain literal would
    // end.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), std::string("DBRAWOPL\2\0\0\0", 12));
    dro_reader::Capture d = decode(bytes);
    EXPECT_EQ(d.hardware, 0);
    EXPECT_EQ(d.format, 0);
    EXPECT_EQ(d.compression, 0);
    EXPECT_EQ(d.writes, (std::vector<Write>{{0x20, 0x01, 0}}));
}

// Ticks become milliseconds at the rate the record itself programs:
// 65,536 clocks a tick at power-on, then 5,966 (200 a second).
TEST(DroWriter, DelaysFollowTheTimerAsProgrammed) {
    // Time counts from the first chip write, so the 10 ticks before it vanish. 0x36 sets timer
    // channel 0 to take its low byte first: 0x4E and 0x17 make 0x174E, 5966.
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
    dro_reader::Capture d = decode(dro::encode(writes, error));
    // Clocks are summed from the start and divided once, so rounding down never adds up over the
    // delays: t1 is 988, t2 1988, t3 1993 and t4 71994 ms. The 1000ull keeps the product in 64
    // bits; for t4 it is about 85.9 billion.
    uint32_t t1 = 18 * 65536 * 1000ull / 1193182;
    uint32_t t2 = (18 * 65536 + 200 * 5966) * 1000ull / 1193182;
    uint32_t t3 = (18 * 65536 + 201 * 5966) * 1000ull / 1193182;
    uint32_t t4 = (18 * 65536 + 14201ull * 5966) * 1000ull / 1193182;
    EXPECT_EQ(d.writes, (std::vector<Write>{{0xB0, 0x00, 0},
                                            {0xB1, 0x00, t1},
                                            {0xA0, 0x41, t2},
                                            {0xB0, 0x2D, t3},
                                            {0xB0, 0x0D, t4}}));
    EXPECT_EQ(d.length_ms, t4);
}

TEST(DroWriter, MoreRegistersThanTheCodeMapHoldsIsAnError) {
    std::vector<host::PortWrite> writes;
    for (int reg = 0; reg < 127; ++reg) {
        auto one = fm(static_cast<uint8_t>(reg), 0, 0);
        writes.insert(writes.end(), one.begin(), one.end());
    }
    std::string error;
    EXPECT_TRUE(dro::encode(writes, error).empty());
    EXPECT_FALSE(error.empty());
    // A register takes two port writes, so dropping the last two of 254 leaves registers 0 to 125,
    // which just fit.
    writes.resize(writes.size() - 2);
    error.clear();
    EXPECT_EQ(decode(dro::encode(writes, error)).writes.size(), 126u);
}

} // namespace
