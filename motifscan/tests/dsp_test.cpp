// The analysis front-end: frame timing, ring layout, feature values.
#include <gtest/gtest.h>

#include <cmath>

#include "filter_bank.h"
#include "test_support.h"

namespace {

const FILTER_PARAM kStandard[3] = {
    {FILTER_BANDPASS, 800, 4.0f}, {FILTER_BANDPASS, 2000, 10.0f}, {FILTER_LOWPASS, 50, 1.0f}};

// The two band filters and their two low-pass smoothers are designed for a 544 µs frame. The
// filters keep sample history, so each test builds a fresh Bank.
struct Bank {
    CIIR band[2], env[2];
    explicit Bank(unsigned int rate = 44100) { DesignFilterBank(band, env, 2, kStandard, rate, 544); }
};

// Samples per frame is truncated: 22050 Hz gives 11.99, so 11, and 23 µs at 44100 gives 1.01, so
// 1. At 22 µs it falls to 0. Frame count depends only on history and period: 1 000 000 / 22 =
// 45454.
TEST(Dsp, FrameTiming)
{
    struct Row {
        const char* name;
        unsigned int rate;
        int historyMs, periodUs;
        int perFrame, frames;
    } rows[] = {{"standard", 44100, 10000, 544, 23, 18382},
                {"half rate", 22050, 10000, 544, 11, 18382},
                {"one sample", 44100, 1000, 23, 1, 43478},
                {"under one sample", 44100, 1000, 22, 0, 45454}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CDSP dsp;
        ASSERT_EQ(dsp.Init(r.rate, r.historyMs, r.periodUs, 2), 1);
        EXPECT_EQ(dsp.GetSamplesPerFrame(), r.perFrame);
        EXPECT_EQ(dsp.GetFrameCount(), r.frames);
        EXPECT_EQ(dsp.GetPatterns()[1].GetLength(), r.frames);
        Bank bank(r.rate);
        int frames = 0;
        for (int i = 0; i < 230; ++i) frames += dsp.Process(100, bank.band, bank.env, 2);
        // When a frame holds 0 or 1 samples, every sample ends a frame, giving 230 frames.
        // Otherwise 230 / 23 = 10 frames.
        EXPECT_EQ(frames, r.perFrame <= 1 ? 230 : 230 / r.perFrame);
    }
}

// A 1 ms history with a 2000 µs period holds 1000 / 2000 = 0 frames and is refused. A refused Init
// leaves no rings.
TEST(Dsp, RefusesDegenerateSizes)
{
    CDSP dsp;
    EXPECT_EQ(dsp.Init(44100, 10000, 0, 2), 0);
    EXPECT_EQ(dsp.Init(44100, 10000, -544, 2), 0);
    EXPECT_EQ(dsp.Init(44100, 0, 544, 2), 0);
    EXPECT_EQ(dsp.Init(44100, 1, 2000, 2), 0);  // shorter than one frame period
    EXPECT_EQ(dsp.GetPatterns(), nullptr);
}

// With no bands, the null filter arrays are not read, yet Process still reports each frame end: 46
// samples / 23 = 2 frames.
TEST(Dsp, NoBandsStillCountsFrames)
{
    CDSP dsp;
    ASSERT_EQ(dsp.Init(44100, 1000, 544, 0), 1);
    int frames = 0;
    for (int i = 0; i < 46; ++i) frames += dsp.Process(5, nullptr, nullptr, 0);
    EXPECT_EQ(frames, 2);
}

// 10 000 / 544 = 18 frames. After 40 frames the write position is 40 mod 18 = 4. GetAge(a) then
// returns the a-th newest frame for each a from 1 to 18.
TEST(Dsp, RingWrapsAndKeepsNewestFrames)
{
    CDSP dsp;
    ASSERT_EQ(dsp.Init(44100, 10, 544, 2), 1);  // 18 frames
    ASSERT_EQ(dsp.GetFrameCount(), 18);
    Bank bank;
    Noise noise(3);
    std::vector<float> band0;
    for (int i = 0; i < 23 * 40; ++i) {
        if (dsp.Process(noise.Sample(8000), bank.band, bank.env, 2)) band0.push_back(dsp.GetPatterns()[0].GetAge(1));
    }
    const CCircleBuffer& ring = dsp.GetPatterns()[0];
    EXPECT_EQ(ring.GetWritePos(), 40 % 18);
    for (int a = 1; a <= 18; ++a) EXPECT_EQ(ring.GetAge(a), band0[band0.size() - a]) << "age " << a;
}

// 6900 samples make 300 frames, more than the 183 a 100 ms ring holds. So every slot has been
// written with silence.
TEST(Dsp, SilenceGivesZeroFrames)
{
    CDSP dsp;
    ASSERT_EQ(dsp.Init(44100, 100, 544, 2), 1);
    Bank bank;
    for (int i = 0; i < 23 * 300; ++i) dsp.Process(0, bank.band, bank.env, 2);
    for (int b = 0; b < 2; ++b)
        for (int a = 1; a <= dsp.GetFrameCount(); ++a) ASSERT_EQ(dsp.GetPatterns()[b].GetAge(a), 0.0f);
}

// First frame holds the envelope level; frame values telescope to the
// envelope; an 800 Hz sine settles band 0 at about 2A/pi.
TEST(Dsp, FrameValuesAreEnvelopeChanges)
{
    CDSP dsp;
    ASSERT_EQ(dsp.Init(44100, 2000, 544, 2), 1);
    Bank bank;
    const double amp = 10000.0;
    double sum[2] = {0, 0};
    float envelope[2] = {0, 0};
    int frames = 0;
    for (int i = 0; i < 44100; ++i) {
        const short s = static_cast<short>(std::lround(amp * std::sin(2 * M_PI * 800.0 * i / 44100.0)));
        if (!dsp.Process(s, bank.band, bank.env, 2)) continue;
        ++frames;
        for (int b = 0; b < 2; ++b) {
            const float v = dsp.GetPatterns()[b].GetAge(1);
            // Before the first frame the previous envelope level is 0, so the first frame value
            // equals the smoother's output.
            if (frames == 1) { EXPECT_EQ(v, bank.env[b].m_y1) << "first frame, band " << b; }
            sum[b] += v;
            envelope[b] = bank.env[b].m_y1;
        }
    }
    for (int b = 0; b < 2; ++b) EXPECT_NEAR(sum[b], envelope[b], std::fabs(envelope[b]) * 1e-4 + 1e-3) << "band " << b;
    EXPECT_NEAR(sum[0], 2 * amp / M_PI, 0.01 * amp);
    // The 2000 Hz band sees the 800 Hz tone well off its centre. The test expects only about 3% of
    // the amplitude there.
    EXPECT_NEAR(sum[1], 0.03 * amp, 0.015 * amp);
}

}  // namespace
