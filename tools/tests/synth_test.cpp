// Synthesis: DTMF frequencies and spectra, determinism, PCM conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "demo_set.h"
#include "harkling_testdata/synth.h"

using namespace testdata;

namespace {

// Power of `s` at `freq` by a plain DFT bin, normalised to amplitude^2 / 4.
double BinPower(const Signal& s, double freq, double rate) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double ph = 2.0 * 3.14159265358979323846 * freq * double(i) / rate;
        re += s[i] * std::cos(ph);
        im += s[i] * std::sin(ph);
    }
    const double n = double(s.size());
    // Dividing by n squared makes a sine of amplitude A read A^2/4 at its own frequency: 1000
    // gives 250000.
    return (re * re + im * im) / (n * n);
}

}  // namespace

TEST(Dtmf, KeysHaveTheStandardRowAndColumnTones) {
    const struct {
        char key;
        double row, column;
    } rows[] = {{'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'A', 697, 1633},
                {'4', 770, 1209}, {'5', 770, 1336}, {'6', 770, 1477}, {'B', 770, 1633},
                {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'C', 852, 1633},
                {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}, {'D', 941, 1633}};
    const double all[] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(1, r.key));
        double row = 0, column = 0;
        ASSERT_TRUE(DtmfFrequencies(r.key, row, column));
        EXPECT_EQ(row, r.row);
        EXPECT_EQ(column, r.column);
        // 70 ms at 44.1 kHz: each tone shows at its own bin with amplitude^2/4,
        // the six other DTMF frequencies stay far below.
        const Signal s = DtmfKey(r.key, 0.070, 1000.0, 44100.0);
        // 0.070 s at 44100 Hz rounds to 3087 samples.
        ASSERT_EQ(s.size(), 3087u);
        for (double f : all) {
            const double p = BinPower(s, f, 44100.0);
            if (f == r.row || f == r.column)
                EXPECT_NEAR(p, 250000.0, 25000.0) << f;
            else
                EXPECT_LT(p, 10000.0) << f;
        }
    }
    double row = 0, column = 0;
    // Includes '\0', which the table's own terminator would otherwise match.
    for (char bad : {'E', 'a', '\0', ' ', '+'}) EXPECT_FALSE(DtmfFrequencies(bad, row, column)) << int(bad);
    // An unknown key yields an empty signal, not silence.
    EXPECT_TRUE(DtmfKey('x', 0.07, 1000.0, 44100.0).empty());
}

TEST(Dtmf, DialLeavesSilentPausesBetweenKeys) {
    const Signal s = DtmfDial("5695", 0.070, 0.020, 5000.0, 44100.0);
    // Four keys of 3087 samples and three pauses of 0.02 s, 882 samples each; no pause follows the
    // last key.
    ASSERT_EQ(s.size(), 4u * 3087 + 3u * 882);
    for (int k = 0; k < 3; ++k) {
        // Pause k starts after k + 1 keys and k earlier pauses.
        const std::size_t from = std::size_t(k + 1) * 3087 + std::size_t(k) * 882;
        for (std::size_t i = from; i < from + 882; ++i) ASSERT_EQ(s[i], 0.0f) << "pause " << k << " at " << i;
    }
}

TEST(Noise, SeededAndScaled) {
    struct Row {
        const char* name;
        Signal (*make)(std::size_t, double, std::uint64_t);
    } rows[] = {{"white", WhiteNoise}, {"brown", BrownNoise}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The same seed twice must give equal signals, another seed a different one.
        const Signal a = r.make(44100, 500.0, 7), b = r.make(44100, 500.0, 7), c = r.make(44100, 500.0, 8);
        EXPECT_EQ(a, b);
        EXPECT_NE(a, c);
        double sum = 0.0, mean = 0.0;
        for (float v : a) {
            sum += double(v) * v;
            mean += v;
        }
        // 44100 samples let the measured rms land within 5 % of the asked 500.
        EXPECT_NEAR(std::sqrt(sum / double(a.size())), 500.0, 25.0);
        // The mean must stay under half the rms, so neither noise drifts far from zero.
        EXPECT_LT(std::fabs(mean / double(a.size())), 250.0);
    }
}

TEST(Pcm16, RoundsToNearestAndClips) {
    const Signal in = {0.4f, 0.5f, -0.5f, 1.5f, -1.6f, 32766.6f, 32767.5f, 40000.0f, -32768.4f, -40000.0f};
    // Halves go to the even neighbour (0.5 to 0, 1.5 to 2), and values past the int16 range
    // saturate.
    const std::vector<std::int16_t> want = {0, 0, 0, 2, -2, 32767, 32767, 32767, -32768, -32768};
    EXPECT_EQ(ToPcm16(in), want);
}

TEST(Mix, AddsAtOffsetAndGrows) {
    Signal dst = {1, 1, 1};
    MixAt(dst, {1, 2, 3}, 2, 2.0);
    // The source lands at offsets 2 to 4, doubled: 1 + 2, then 4 and 6 in the two samples grown
    // onto dst.
    EXPECT_EQ(dst, (Signal{1, 1, 3, 4, 6}));
}

// The demo data: every sound 2-4 s, distinct, inside the input, reproducible.
TEST(DemoSet, LayoutAndDeterminism) {
    const demo::DemoSet a = demo::MakeDemoSet(1);
    ASSERT_EQ(a.sounds.size(), 3u);
    EXPECT_EQ(a.input.size(), 60u * 44100);
    for (const demo::Sound& s : a.sounds) {
        SCOPED_TRACE(s.name);
        EXPECT_GE(s.clean.size(), 2u * 44100);
        EXPECT_LE(s.clean.size(), 4u * 44100);
    }
    int codes = 0;
    for (const demo::Insertion& i : a.truth) {
        EXPECT_LT(i.start, i.end);
        EXPECT_LE(i.end, 60.0);
        // Exactly one insertion of the first minute is the dialled code.
        codes += i.what == "dtmf:5695";
    }
    EXPECT_EQ(codes, 1);
    // Longer inputs continue the first minute; the second minute repeats the plan 60 s later.
    const demo::DemoSet b = demo::MakeDemoSet(2);
    ASSERT_EQ(b.input.size(), 120u * 44100);
    // The first minute of the two-minute set must equal the one-minute set sample for sample.
    EXPECT_TRUE(std::equal(a.input.begin(), a.input.end(), b.input.begin()));
    ASSERT_EQ(b.truth.size(), 2 * a.truth.size());
    for (std::size_t i = 0; i < a.truth.size(); ++i) {
        EXPECT_EQ(b.truth[i].what, a.truth[i].what);
        // Each insertion of the second half is the matching one of the first half moved by 60 s.
        EXPECT_DOUBLE_EQ(b.truth[i + a.truth.size()].start, a.truth[i].start + 60.0);
    }
}
