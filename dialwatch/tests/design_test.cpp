// Design numbers of the filter bank: coefficients, block lengths, scaled
// thresholds, and the exact block power.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "block_decision.h"
#include "tone_design.h"

using namespace dialwatch;

namespace {

// The eight DTMF frequencies, the four rows first, then the four columns.
const int kDtmf[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};

TEST(ToneDesign, DtmfCoefficientsAt44100And8000) {
    const int at44100[8] = {32605, 32570, 32525, 32472, 32282, 32175, 32044, 31884};
    const int at8000[8] = {27978, 26955, 25700, 24218, 19072, 16324, 13084, 9314};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(kDtmf[i]);
        EXPECT_EQ(ToneCoefficient(kDtmf[i], 44100), at44100[i]);
        EXPECT_EQ(ToneCoefficient(kDtmf[i], 8000), at8000[i]);
    }
    // Truncation toward zero on the negative side, and no rate at all.
    EXPECT_EQ(ToneCoefficient(4000, 8000), -32767);
    EXPECT_EQ(ToneCoefficient(697, 0), 0);
}

TEST(ToneDesign, BlockLength) {
    const struct {
        std::uint32_t rate;
        std::int32_t length;
    } rows[] = {{44100, 441}, {22050, 220}, {11025, 110}, {8000, 80}, {99, 0}, {0, 0}, {4294967295u, 42949672}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        EXPECT_EQ(BlockLength(row.rate), row.length);
    }
}

TEST(ToneDesign, ScaledThreshold) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Trace: 0.7f squared times 4096 truncates to q = 2007. 2007 * 441 = 885087, which >> 8 gives
    // 3457, halved to 1728. At 80 samples, 2007 * 80 >> 8 = 627, halved to 313. For the clamped
    // row, q = 32112 times 42949672 >> 8 is about 5.4e9, so it is clamped.
    const struct {
        const char* name;
        float x;
        std::int32_t blockLength;
        bool dtmf;
        std::int32_t expected;
    } rows[] = {
        {"0.7 dtmf 44100", 0.7f, 441, true, 1728},
        {"0.7 single 44100", 0.7f, 441, false, 3457},
        {"0.7 dtmf 8000", 0.7f, 80, true, 313},
        {"1.0 dtmf 44100", 1.0f, 441, true, 3528},
        {"1.0 single 44100", 1.0f, 441, false, 7056},
        {"negative like positive", -0.7f, 441, true, 1728},
        // 3*3*4096 = 36864 wraps to -28672 in 16 bits: kept as specified.
        {"16-bit wrap", 3.0f, 441, false, -49392},
        {"wrap, dtmf halves toward minus infinity", 3.0f, 441, true, -24696},
        // Beyond what a 64-bit integer holds: the strictest q, 32767.
        {"huge", 1e30f, 441, false, (32767 * 441) >> 8},
        {"infinite", inf, 441, false, (32767 * 441) >> 8},
        {"nan", nan, 441, true, ((32767 * 441) >> 8) >> 1},
        {"no block", 0.7f, 0, true, 0},
        // q * N passes 32 bits: formed at 64 bits and clamped.
        {"largest block", 1.0f, 42949672, false, 687194752},
        {"clamped", 2.8f, 42949672, false, std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ScaleThreshold(row.x, row.blockLength, row.dtmf), row.expected);
    }
}

// Base-ten text of a WideInt for comparison with the expected strings. For a negative v each
// remainder is negative too, so its magnitude is taken instead of negating v.
std::string Decimal(WideInt v) {
    if (v == 0) return "0";
    const bool negative = v < 0;
    std::string digits;
    while (v != 0) {
        const int d = static_cast<int>(v % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (d < 0 ? -d : d)));
        v /= 10;
    }
    return negative ? "-" + digits : digits;
}

// Trace of the second row: c * s1 * s2 = 2^46 * (2^31 - 1), whose >> 14 is 2^63 - 2^32, while s1^2
// + s2^2 = 2^63 - 2^32 + 1. The power is therefore 1, although the product alone exceeds 2^76. The
// third row's result passes 2^63.
TEST(ToneDesign, FilterPowerIsExactBeyond64Bits) {
    const struct {
        std::int16_t c;
        std::int32_t s1, s2;
        const char* expected;  // worked out with unbounded integers
    } rows[] = {
        {32767, 2147483647, 2147483647, "281474976448513"},       {-32768, -2147483647 - 1, 2147483647, "1"},
        {-32768, 2147483647, 2147483647, "18446744056529682436"}, {32605, 70000000, -65000000, "18179733276367188"},
        {31884, -123456789, -987654321, "753416258952560066"},    {1, 1, -1, "3"},  // floor(-1/16384) = -1
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(Decimal(FilterPower(row.c, row.s1, row.s2)), row.expected);
    }
}

}  // namespace
