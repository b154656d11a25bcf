// The CRC-16's rounds on the host, in C++ (the real-mode build has them in
// assembly, archive/dos/crc16_run.S). Where the processor multiplies
// without carries (PCLMULQDQ), runs of 64 bytes and more fold into 16
// bytes four lanes at a time, and the table rounds finish; elsewhere the
// table rounds take eight bytes at a time.
//
// The folding: with the message's bits in order as polynomial coefficients
// (a reflected CRC: bit 0 of the first byte is the highest power), the
// CRC depends only on the message modulo P(x) = x^16 + x^15 + x^2 + 1. A
// 16-byte lane X, whose halves a and b are 64-bit polynomials (X = a x^64 +
// b), followed by D bits more, can be replaced by a x^(D+64) + b x^D modulo
// P: two carry-less products of a half by a constant of 16 bits, which land
// in the next lane's place.
#include "archive/crc16.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// x^n mod P as a 64-bit operand of the reflected products: x^d at bit 63 - d.
// The product of two such halves comes out one place short (x^d at bit
// 126 - d), so each constant holds x^(n-1) to land at bit 127 - d.
constexpr uint64_t fold_constant(uint32_t n) {
    uint32_t remainder = 1;
    for (uint32_t k = 1; k < n; ++k) {
        remainder <<= 1;
        if ((remainder & 0x10000) != 0) {
            remainder ^= 0x18005;
        }
    }
    uint64_t reflected = 0;
    for (uint32_t d = 0; d < 16; ++d) {
        if ((remainder >> d & 1) != 0) {
            reflected |= uint64_t{1} << (63 - d);
        }
    }
    return reflected;
}

// Over one lane (128 bits) and over four.
constexpr uint64_t FOLD_128 = fold_constant(128);
constexpr uint64_t FOLD_128_HIGH = fold_constant(128 + 64);
constexpr uint64_t FOLD_512 = fold_constant(4 * 128);
constexpr uint64_t FOLD_512_HIGH = fold_constant(4 * 128 + 64);

uint16_t table_rounds(uint16_t crc, const uint8_t* bytes, uint32_t count) {
    for (uint32_t rounds = count >> 3; rounds != 0; --rounds) {
        uint16_t x = static_cast<uint16_t>(crc ^ (bytes[0] | bytes[1] << 8));
        crc = static_cast<uint16_t>(crc16_tables[7][x & 0xFF] ^ crc16_tables[6][x >> 8] ^
                                    crc16_tables[5][bytes[2]] ^ crc16_tables[4][bytes[3]] ^
                                    crc16_tables[3][bytes[4]] ^ crc16_tables[2][bytes[5]] ^
                                    crc16_tables[1][bytes[6]] ^ crc16_tables[0][bytes[7]]);
        bytes += 8;
    }
    for (uint32_t rest = count & 7; rest != 0; --rest) {
        crc = static_cast<uint16_t>(crc16_tables[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8));
    }
    return crc;
}

enum : uint32_t { LANE_BYTES = 16, LANES = 4, FOLDED_BYTES = LANE_BYTES * LANES };

#if defined(__x86_64__)

__attribute__((target("pclmul,sse4.1"))) __m128i fold(__m128i lane, __m128i constants,
                                                      __m128i next) {
    __m128i high = _mm_clmulepi64_si128(lane, constants, 0x00);
    __m128i low = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

__m128i load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// count is at least FOLDED_BYTES.
__attribute__((target("pclmul,sse4.1"))) uint16_t folded_rounds(uint16_t crc, const uint8_t* bytes,
                                                                uint32_t count) {
    // The lanes' low halves are their first eight bytes, the higher powers.
    const __m128i by_four =
        _mm_set_epi64x(static_cast<long long>(FOLD_512), static_cast<long long>(FOLD_512_HIGH));
    const __m128i by_one =
        _mm_set_epi64x(static_cast<long long>(FOLD_128), static_cast<long long>(FOLD_128_HIGH));
    // The CRC so far enters as the first two bytes' XOR.
    __m128i lane0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(crc));
    __m128i lane1 = load(bytes + 16);
    __m128i lane2 = load(bytes + 32);
    __m128i lane3 = load(bytes + 48);
    bytes += FOLDED_BYTES;
    count -= FOLDED_BYTES;
    for (; count >= FOLDED_BYTES; count -= FOLDED_BYTES, bytes += FOLDED_BYTES) {
        lane0 = fold(lane0, by_four, load(bytes));
        lane1 = fold(lane1, by_four, load(bytes + 16));
        lane2 = fold(lane2, by_four, load(bytes + 32));
        lane3 = fold(lane3, by_four, load(bytes + 48));
    }
    __m128i last = fold(fold(fold(lane0, by_one, lane1), by_one, lane2), by_one, lane3);
    for (; count >= LANE_BYTES; count -= LANE_BYTES, bytes += LANE_BYTES) {
        last = fold(last, by_one, load(bytes));
    }
    uint8_t rest[LANE_BYTES];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), last);
    return table_rounds(table_rounds(0, rest, LANE_BYTES), bytes, count);
}

bool processor_folds(void) {
    static const bool folds = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return folds;
}

#else
bool processor_folds(void) {
    return false;
}
uint16_t folded_rounds(uint16_t crc, const uint8_t* bytes, uint32_t count) {
    return table_rounds(crc, bytes, count);
}
#endif

} // namespace

uint16_t crc16_update(uint16_t crc, const uint8_t* bytes, uint16_t count) {
    if (count >= FOLDED_BYTES && processor_folds()) {
        return folded_rounds(crc, bytes, count);
    }
    return table_rounds(crc, bytes, count);
}

// The host's rounds take their bytes from the byte tables alone.
void crc16_build_wide_tables(void) {}
