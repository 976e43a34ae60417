// The detector against the plain restatement of its arithmetic
// (restated_detector.h), reaching nothing but the public interface.
// Thresholds are placed exactly on ratios that occur, so that
// "threshold > r fails" is decided at the boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "motifscan.h"
#include "restated_detector.h"

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using namespace restated;

// --- Inputs -----------------------------------------------------------------

// Tone and noise bursts with smooth envelopes, 300 Hz to 3 kHz.
std::vector<short> Sound(double seconds, unsigned rate, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<short> s(static_cast<std::size_t>(seconds * rate), 0);
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t len = static_cast<std::size_t>((0.04 + 0.2 * u(rng)) * rate);
        const double f = 300.0 + 2700.0 * u(rng), a = 2000.0 + 9000.0 * u(rng);
        const bool noisy = u(rng) < 0.25;
        for (std::size_t i = 0; i < len && pos + i < s.size(); ++i) {
            const double env = std::sin(M_PI * static_cast<double>(i) / static_cast<double>(len));
            const double v = noisy ? 2 * u(rng) - 1 : std::sin(2 * M_PI * f * static_cast<double>(i) / rate);
            s[pos + i] = static_cast<short>(std::lround(a * env * v));
        }
        pos += len + static_cast<std::size_t>(0.1 * rate * u(rng));
    }
    return s;
}

std::vector<unsigned char> Bytes(const std::vector<short>& samples)
{
    std::vector<unsigned char> b;
    for (const short v : samples) {
        b.push_back(static_cast<unsigned char>(v & 0xff));
        b.push_back(static_cast<unsigned char>((static_cast<unsigned short>(v) >> 8) & 0xff));
    }
    return b;
}

tWAVEFORMATEX Format(unsigned rate, unsigned short channels)
{
    const unsigned short align = static_cast<unsigned short>(2 * channels);
    return tWAVEFORMATEX{1, channels, rate, rate * align, align, 16, 0};
}

struct Recording {
    std::vector<unsigned char> bytes;
    tWAVEFORMATEX format;
    int channel;
};

// Mono cut of `input` ending at `end` whose kept length is `keptMs`
// (D = keptMs + 5 with 88 bytes per millisecond).
Recording Cut(const std::vector<short>& input, std::size_t end, int keptMs)
{
    const std::size_t len = static_cast<std::size_t>(keptMs + 5) * 44;
    return {Bytes(std::vector<short>(input.begin() + (end - len), input.begin() + end)), Format(44100, 1), 0};
}

// The smallest float m whose square, rounded to float, is r; 0 if none.
float RootOf(float r)
{
    const float m0 = static_cast<float>(std::sqrt(static_cast<double>(r)));
    for (float m : {std::nextafter(m0, 0.0f), m0, std::nextafter(m0, 2.0f)})
        if (m * m == r) return m;
    return 0.0f;
}

// --- Tests ------------------------------------------------------------------

TEST(MotifscanAudit, DesignFollowsTheRoundingPoints)
{
    for (const int type : {1, 2, 3, 0, 7})
        for (const unsigned fs : {8000u, 22050u, 44100u, 48000u})
            for (const unsigned f : {30u, 50u, 459u, 800u, 2000u, 3999u})
                for (const float q : {0.5f, 0.7071f, 1.0f, 4.0f, 10.0f}) {
                    SCOPED_TRACE(std::to_string(type) + " " + std::to_string(f) + " Hz at " + std::to_string(fs) +
                                 " Q " + std::to_string(q));
                    Biquad want;
                    want.Design(type, f, fs, q);
                    CIIR got;
                    got.Design(static_cast<unsigned char>(type), f, fs, q);
                    ASSERT_TRUE(SameBits(got.m_b0, want.b0) && SameBits(got.m_b1, want.b1) &&
                                SameBits(got.m_b2, want.b2) && SameBits(got.m_a1, want.a1) &&
                                SameBits(got.m_a2, want.a2));
                }
}

// The samples per frame come from a 64-bit product of an unsigned rate.
TEST(MotifscanAudit, FrameSizeProductIs64Bit)
{
    const struct {
        unsigned rate;
        int historyMs, periodUs, perFrame, frames;
    } rows[] = {{192000, 1000, 100000, 19200, 10}, {3000000000u, 10, 544, 1632000, 18}, {44100, 10000, 544, 23, 18382}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        CDSP dsp;
        ASSERT_EQ(dsp.Init(row.rate, row.historyMs, row.periodUs, 1), 1);
        EXPECT_EQ(dsp.GetSamplesPerFrame(), row.perFrame);
        EXPECT_EQ(dsp.GetFrameCount(), row.frames);
    }
}

TEST(MotifscanAudit, AgreesWithRestatementAtTheBoundaries)
{
    const std::vector<FILTER_PARAM> standard = {{3, 800, 4.0f}, {3, 2000, 10.0f}, {1, 50, 1.0f}};
    const std::vector<FILTER_PARAM> mixed = {{2, 1500, 0.7f}, {1, 600, 0.9f}, {3, 1000, 2.0f}, {3, 30, 0.8f}};
    const std::vector<short> base = Sound(5.0, 44100, 5);
    std::vector<short> input = base;  // base, then its second half again
    input.insert(input.end(), base.begin() + base.size() / 2, base.end());

    struct Row {
        const char* name;
        Config config;
        std::vector<Recording> recordings;
        bool tight;  // thresholds met with equality by matching frames
    };
    std::vector<short> stereo;
    for (std::size_t i = 44100; i < 44100 * 3; ++i)
        stereo.push_back(static_cast<short>(i * 7 % 3001)), stereo.push_back(base[i]);
    const Row rows[] = {
        {"standard, thinned to 160, repeats",
         {44100, 544, 1, 10, standard, 160, 0},
         {Cut(base, 44100 * 2 + 300, 1300), Cut(base, 44100 * 4, 2000), Cut(base, 44100 * 5 - 777, 1605)},
         true},
        {"37 points (n = 4), suppressed",
         {44100, 544, 1, 10, standard, 37, 1},
         {Cut(base, 44100 * 3, 1700), Cut(base, 44100 * 5, 1250)},
         false},
        {"every frame, 2 s history, a pattern of the full length, suppressed",
         {44100, 544, 1, 2, standard, 0, 1},
         {Cut(base, 44100 * 4 + 100, 2000), Cut(base, 44100 * 3 + 500, 1100)},
         false},
        {"three bands of other types, stereo channel 1, a 22050 Hz recording",
         {44100, 544, 1, 10, mixed, 100, 0},
         {Recording{Bytes(stereo), Format(44100, 2), 1}, Recording{Bytes(Sound(1.5, 22050, 9)), Format(22050, 1), 0},
          Cut(base, 44100 * 5, 1500)},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Config& c = row.config;
        CMotifscan det;
        ASSERT_EQ(det.Init(c.rate, c.periodUs, static_cast<unsigned char>(c.minSeconds),
                           static_cast<unsigned char>(c.maxSeconds), static_cast<unsigned char>(c.filters.size()),
                           c.filters.data(), c.maxPoints, c.suppress),
                  1);
        std::vector<Pattern> patterns;
        for (const Recording& r : row.recordings) {
            Pattern p;
            ASSERT_TRUE(Learn(c, r.bytes, r.format, r.channel, p));
            CByteStream s(r.bytes);
            ASSERT_EQ(det.AddPattern16bit(&s, r.format, static_cast<unsigned char>(r.channel)), 1);
            patterns.push_back(p);
        }

        // Thresholds on ratios that occur, found with every frame tested and
        // both thresholds 0. Tight rows: the coarse threshold is the coarse
        // ratio of a frame A that scores high in the fine test, the squared
        // match threshold the score of a frame B that passes that coarse
        // threshold and scores no higher than A, so that A and B both match
        // exactly on a boundary. Other rows: thresholds 0, so that patterns
        // match whenever they are tested and the holds decide the events.
        Config every = c;
        every.suppress = 0;
        Reference probe(every, patterns);
        probe.Feed(input);
        std::vector<Reference::Tested> passing;
        for (const auto& t : probe.tested)
            if (t.fine >= 0) passing.push_back(t);
        ASSERT_GT(passing.size(), 50u);
        auto byFine = [](const Reference::Tested& x, const Reference::Tested& y) { return x.fine > y.fine; };
        std::sort(passing.begin(), passing.end(), byFine);
        float coarseThreshold = 0.0f, match = 0.0f;
        if (row.tight) {
            const Reference::Tested a = passing[passing.size() / 10];
            coarseThreshold = a.coarse;
            for (const auto& t : passing)
                if (t.fine <= a.fine && t.coarse >= coarseThreshold && (match = RootOf(t.fine)) > 0.0f) break;
            ASSERT_GT(match, 0.0f);
        }

        Reference ref(c, patterns);
        ref.SetThresholds(match * match, coarseThreshold);
        ref.Feed(input);
        det.SetThreshold(match, coarseThreshold);
        det.SetWaveParam(Format(44100, 1));
        const std::vector<unsigned char> bytes = Bytes(input);
        std::mt19937 rng(3);
        for (std::size_t pos = 0; pos < bytes.size();) {
            const std::size_t n = std::min<std::size_t>(bytes.size() - pos, 2 * (rng() % 5000 + 1));
            det.Process(bytes.data() + pos, static_cast<int>(n));
            pos += n;
        }
        if (row.tight) {
            EXPECT_GT(ref.eventsOnCoarseBoundary, 0);
            EXPECT_GT(ref.eventsOnFineBoundary, 0);
        }
        ASSERT_GT(ref.events.size(), 2u);
        ASSERT_EQ(det.GetEventCount(), ref.events.size());
        for (unsigned short k = 0; k < det.GetEventCount(); ++k) {
            SCOPED_TRACE("event " + std::to_string(k));
            EXPECT_EQ(det.GetEvent(k), ref.events[k].index);
            EXPECT_EQ(det.GetEventSampleCount(k), ref.events[k].samples);
            EXPECT_TRUE(SameBits(det.GetEventScore(k), ref.events[k].score));
        }
    }
}

}  // namespace
