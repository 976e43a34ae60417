// Filter design and the biquad step.
#include <gtest/gtest.h>

#include <cmath>

#include "filter_bank.h"
#include "motifscan.h"

namespace {

// Expected coefficients of one design. Each has three feed-forward terms and two feedback terms,
// with the leading feedback coefficient absent.
struct CoefficientRow {
    const char* name;
    unsigned char type;
    unsigned int freq;
    float q;
    double b0, b1, b2, a1, a2;
};

// Six significant digits, at 44100 Hz.
TEST(FilterDesign, StandardCoefficients)
{
    const CoefficientRow rows[] = {
        {"bandpass 800 Q4", FILTER_BANDPASS, 800, 4.0f, 0.0140175, 0, -0.0140175, -1.95917, 0.971965},
        {"bandpass 2000 Q10", FILTER_BANDPASS, 2000, 10.0f, 0.0138607, 0, -0.0138607, -1.89275, 0.972278},
        {"lowpass 50 Q1", FILTER_LOWPASS, 50, 1.0f, 1.26507e-05, 2.53015e-05, 1.26507e-05, -1.99285, 0.992902},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CIIR f;
        f.Design(r.type, r.freq, 44100, r.q);
        const double got[] = {f.m_b0, f.m_b1, f.m_b2, f.m_a1, f.m_a2};
        const double want[] = {r.b0, r.b1, r.b2, r.a1, r.a2};
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(got[i], want[i], std::fabs(want[i]) * 5e-6 + 1e-12) << "coefficient " << i;
        EXPECT_EQ(f.m_type, r.type);
        EXPECT_EQ(f.m_freq, r.freq);
        EXPECT_EQ(f.m_q, r.q);
    }
    CIIR lp;
    lp.Design(FILTER_LOWPASS, 50, 44100, 1.0f);
    EXPECT_EQ(lp.m_b0, lp.m_b1 * 0.5f);  // half of the rounded b1, exactly
    CIIR hp;
    hp.Design(FILTER_HIGHPASS, 50, 44100, 1.0f);
    // The high-pass b1 is minus twice b0. With a 50 Hz cutoff, b0 sits just below 1.
    EXPECT_EQ(hp.m_b0, -hp.m_b1 * 0.5f);
    EXPECT_GT(hp.m_b0, 0.99f);
}

// A default-constructed filter, and one designed with type 4 or 255, return every input unchanged.
TEST(FilterDesign, UnknownTypesPassThrough)
{
    for (unsigned char type : {0, 4, 255}) {
        SCOPED_TRACE(static_cast<int>(type));
        CIIR f;
        if (type != 0) f.Design(type, 800, 44100, 4.0f);
        for (float x : {1.0f, -3.5f, 32767.0f, 0.0f, 1e-3f}) EXPECT_EQ(f.Filter(x), x);
    }
}

// Design replaces only the type, frequency, Q and coefficients. The two input and two output
// history values survive, so a redesign mid-stream continues from the old state.
TEST(FilterDesign, RedesignKeepsState)
{
    CIIR f;
    f.Design(FILTER_BANDPASS, 800, 44100, 4.0f);
    for (int i = 0; i < 50; ++i) f.Filter(static_cast<float>(i % 7) * 100.0f);
    const CIIR before = f;
    f.Design(FILTER_LOWPASS, 50, 22050, 1.0f);
    EXPECT_EQ(f.m_x1, before.m_x1);
    EXPECT_EQ(f.m_x2, before.m_x2);
    EXPECT_EQ(f.m_y1, before.m_y1);
    EXPECT_EQ(f.m_y2, before.m_y2);
    EXPECT_NE(f.m_a1, before.m_a1);
}

// The five-term sum is formed in double from the float coefficients and history, then rounded to
// float once. That rounded output becomes the next y1.
TEST(FilterDesign, StepIsDoubleSumRoundedOnce)
{
    CIIR f;
    f.Design(FILTER_BANDPASS, 2000, 44100, 10.0f);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < 500; ++i) {
        const float x = static_cast<float>((i * 7919) % 20001 - 10000);
        const double acc =
            (double)f.m_b0 * x + (double)f.m_b1 * x1 + (double)f.m_b2 * x2 - (double)f.m_a1 * y1 - (double)f.m_a2 * y2;
        const float want = static_cast<float>(acc);
        ASSERT_EQ(f.Filter(x), want) << "sample " << i;
        // This mirrors the filter's own history shift: x2 takes x1, x1 takes the input, y2 takes
        // y1, and y1 takes the rounded output.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = want;
    }
}

// Closed forms: unit gain at the centre of a band-pass, DC through a low-pass.
TEST(FilterDesign, SteadyStateGains)
{
    CIIR bp;
    bp.Design(FILTER_BANDPASS, 800, 44100, 4.0f);
    float peak = 0;
    for (int i = 0; i < 44100; ++i) {
        const float y = bp.Filter(static_cast<float>(10000.0 * std::sin(2 * M_PI * 800.0 * i / 44100.0)));
        // Only the second half-second counts, after the start-up transient has died away.
        if (i > 22050) peak = std::max(peak, std::fabs(y));
    }
    EXPECT_NEAR(peak, 10000.0f, 30.0f);

    CIIR lp;
    lp.Design(FILTER_LOWPASS, 50, 44100, 1.0f);
    float y = 0;
    // A constant 1234 held for one second must come through within 0.5.
    for (int i = 0; i < 44100; ++i) y = lp.Filter(1234.0f);
    EXPECT_NEAR(y, 1234.0f, 0.5f);
}

// Degenerate designs are not refused; they must not trap. Q 0 and rate 0
// give non-finite coefficients, a frequency at Nyquist a useless filter.
TEST(FilterDesign, DegenerateInputsDoNotTrap)
{
    struct Row {
        const char* name;
        unsigned int freq, rate;
        float q;
    } rows[] = {{"q zero", 800, 44100, 0.0f},
                {"q negative", 800, 44100, -1.0f},
                {"rate zero", 800, 0, 4.0f},
                {"at nyquist", 22050, 44100, 4.0f},
                {"above rate", 50000, 44100, 4.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        for (unsigned char type : {FILTER_LOWPASS, FILTER_HIGHPASS, FILTER_BANDPASS}) {
            CIIR f;
            f.Design(type, r.freq, r.rate, r.q);
            // The outputs are discarded; the rows only check that degenerate coefficients do not
            // trap.
            for (int i = 0; i < 10; ++i) (void)f.Filter(100.0f);
        }
    }
    CIIR f;
    f.Design(FILTER_BANDPASS, 800, 44100, 0.0f);
    EXPECT_FALSE(std::isfinite(f.m_b0) && std::isfinite(f.m_a2));
}

// For a 544 µs frame, cutoffs up to 919 are kept and those of 920 or more become 459.
TEST(FilterBank, EnvelopeCutoffCap)
{
    EXPECT_EQ(EnvelopeCutoff(50, 544), 50u);
    EXPECT_EQ(EnvelopeCutoff(919, 544), 919u);
    EXPECT_EQ(EnvelopeCutoff(920, 544), 459u);
    EXPECT_EQ(EnvelopeCutoff(1000, 544), 459u);
}

// The last record is a 920 Hz band-pass with Q 1. It still yields low-pass smoothers at the capped
// 459 Hz, identical to a direct low-pass design with Q 1. The band filters keep the types of the
// leading records, including the high-pass.
TEST(FilterBank, LastRecordAlwaysGivesLowPassSmoothers)
{
    const FILTER_PARAM params[] = {
        {FILTER_BANDPASS, 800, 4.0f}, {FILTER_HIGHPASS, 2000, 10.0f}, {FILTER_BANDPASS, 920, 1.0f}};
    CIIR band[2], env[2];
    DesignFilterBank(band, env, 2, params, 44100, 544);
    CIIR want;
    want.Design(FILTER_LOWPASS, 459, 44100, 1.0f);
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(env[b].m_type, FILTER_LOWPASS);
        EXPECT_EQ(env[b].m_freq, 459u);
        EXPECT_EQ(env[b].m_b1, want.m_b1);
        EXPECT_EQ(band[b].m_type, params[b].nType);
    }
}

}  // namespace
