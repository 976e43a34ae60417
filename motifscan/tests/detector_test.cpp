// The detector object: configuration, safe refusals, the block path and
// the event list.
#include <gtest/gtest.h>

#include <memory>

#include "test_support.h"

namespace {

using Access = CMotifscanTestAccess;

const FILTER_PARAM kStandard[3] = {
    {FILTER_BANDPASS, 800, 4.0f}, {FILTER_BANDPASS, 2000, 10.0f}, {FILTER_LOWPASS, 50, 1.0f}};

// Each row is one Init call: sample rate, frame period, 1, history in seconds, filter-record
// count, then the standard records, 160 and 0. Period 22 is the smallest accepted and 21 is
// refused. A single record leaves no band, so it is refused. Zero rate, zero or negative period
// and zero history are refused too.
TEST(Detector, InitRefusals)
{
    struct Row {
        const char* name;
        unsigned int rate;
        int period;
        unsigned char maxSeconds, filterCount;
        int want;
    } rows[] = {{"period 22", 44100, 22, 10, 3, 1},   {"period 21", 44100, 21, 10, 3, 0},
                {"standard", 44100, 544, 10, 3, 1},   {"one filter", 44100, 544, 10, 1, 0},
                {"no filters", 44100, 544, 10, 0, 0}, {"rate 0", 0, 544, 10, 3, 0},
                {"period 0", 44100, 0, 10, 3, 0},     {"period negative", 44100, -544, 10, 3, 0},
                {"no history", 44100, 544, 0, 3, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CMotifscan det;
        // Init reports 1 when it accepts the set-up and 0 when it refuses it.
        EXPECT_EQ(det.Init(r.rate, r.period, 1, r.maxSeconds, r.filterCount, kStandard, 160, 0), r.want);
        // Usable exactly when configured.
        const std::vector<unsigned char> block = Pcm16(NoiseSamples(4600, 5000, 1));
        // No pattern is learnt, so Process reports 0 whether Init succeeded or not. The block is
        // 4600 samples of noise.
        EXPECT_EQ(det.Process(block.data(), static_cast<int>(block.size())), 0);
    }
    CMotifscan det;
    // The arguments are otherwise standard, so the null filter array alone causes the refusal.
    EXPECT_EQ(det.Init(44100, 544, 1, 10, 3, nullptr, 160, 0), 0);
}

// The two-argument Init gives the standard set-up. At 44100 Hz a 544 µs frame holds 23.99 samples,
// truncated to 23. A 10 s history holds 10 000 000 / 544 = 18382.35 frames, truncated to 18382.
TEST(Detector, StandardConfiguration)
{
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 1), 1);
    CDSP& live = Access::Live(det);
    EXPECT_EQ(live.GetSamplesPerFrame(), 23);
    EXPECT_EQ(live.GetFrameCount(), 18382);
    EXPECT_EQ(Access::BandCount(det), 2);
    EXPECT_EQ(Access::EnvelopeFilters(det)[1].m_freq, 50u);
    EXPECT_EQ(Access::BandFilters(det)[1].m_freq, 2000u);

    // A 1000 Hz smoother record is too fast for a 544 µs frame, so EnvelopeCutoff caps it. Cutoffs
    // of 919 and below are kept; 920 and above become 459.
    const FILTER_PARAM fast[3] = {kStandard[0], kStandard[1], {FILTER_LOWPASS, 1000, 1.0f}};
    ASSERT_EQ(det.Init(44100, 544, 1, 10, 3, fast, 160, 0), 1);
    EXPECT_EQ(Access::EnvelopeFilters(det)[0].m_freq, 459u);
}

// The one-argument SetThreshold stores the match threshold squared and sets the coarse threshold
// to 0.2. The two-argument form sets both thresholds explicitly.
TEST(Detector, Thresholds)
{
    CMotifscan det;
    // Before SetThreshold nothing can pass.
    EXPECT_GT(Access::MatchThresholdSq(det), 1.0f);
    EXPECT_GT(Access::CoarseThreshold(det), 1.0f);
    det.SetThreshold(0.7f);
    // The square is taken in float: 0.7f * 0.7f rounds to 0.48999998, not to the float nearest
    // 0.49. SameBits compares bit patterns to tell the two apart.
    EXPECT_TRUE(SameBits(Access::MatchThresholdSq(det), 0.48999998f));
    EXPECT_FALSE(SameBits(Access::MatchThresholdSq(det), 0.49f));
    EXPECT_EQ(Access::CoarseThreshold(det), 0.2f);
    det.SetThreshold(0.5f, 0.3f);
    EXPECT_EQ(Access::MatchThresholdSq(det), 0.25f);
    EXPECT_EQ(Access::CoarseThreshold(det), 0.3f);
}

// Unusable block alignments and sizes process nothing; nothing reads past
// the caller's bytes (the buffers are exactly sized for the sanitizers).
TEST(Detector, ProcessRefusesWhatItCannotRead)
{
    // A partial last block still yields a sample when the first channel's two bytes fit in it. At
    // align 4, 10 bytes give samples at offsets 0, 4 and 8, so 3 samples. With 9 bytes the third
    // sample lacks its second byte, giving 2. At align 2, 7 bytes give 3 samples and drop the odd
    // byte.
    struct Row {
        const char* name;
        unsigned short align;
        int bytes;
        int samples;  // fed to the front-end
    } rows[] = {{"align 0", 0, 100, 0},    {"align 1", 1, 100, 0},        {"no bytes", 2, 0, 0},
                {"negative", 2, -4, 0},    {"one byte", 2, 1, 0},         {"odd tail", 2, 7, 3},
                {"stereo tail", 4, 10, 3}, {"stereo short tail", 4, 9, 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CMotifscan det;
        ASSERT_EQ(det.Init(44100, 0), 1);
        tWAVEFORMATEX f = Format();
        f.nBlockAlign = r.align;
        det.SetWaveParam(f);
        // Each buffer is exactly r.bytes long, or 1 byte when r.bytes is not positive so that
        // new[] gets a nonzero size. The () zero-fills it.
        std::unique_ptr<unsigned char[]> data(new unsigned char[r.bytes > 0 ? r.bytes : 1]());
        EXPECT_EQ(det.Process(data.get(), r.bytes), 0);
        EXPECT_EQ(Access::SampleCount(Access::Live(det)), r.samples);
    }
    // Without Init, both Process overloads report 0 and MarkPosition has no effect. The event list
    // stays empty.
    CMotifscan unconfigured;
    const unsigned char two[2] = {1, 2};
    EXPECT_EQ(unconfigured.Process(two, 2), 0);
    EXPECT_EQ(unconfigured.Process(short{5}), 0);
    unconfigured.MarkPosition(0);
    EXPECT_EQ(unconfigured.GetEventCount(), 0);
}

// The left channel carries the bursts and the right carries noise. Both rings of the stereo
// detector must match the mono run on the left channel alone, bit for bit. So only the first
// channel of each block reaches the analysis.
TEST(Detector, StereoAnalysesFirstChannel)
{
    const std::vector<short> left = BurstSound(0.5, 9000, 2);
    const std::vector<short> right = NoiseSamples(left.size(), 9000, 3);
    std::vector<short> stereo;
    for (size_t i = 0; i < left.size(); ++i) {
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
    }
    CMotifscan mono, st;
    ASSERT_EQ(mono.Init(44100, 0), 1);
    ASSERT_EQ(st.Init(44100, 0), 1);
    st.SetWaveParam(Format(44100, 2));
    const std::vector<unsigned char> m = Pcm16(left), s = Pcm16(stereo);
    mono.Process(m.data(), static_cast<int>(m.size()));
    st.Process(s.data(), static_cast<int>(s.size()));
    for (int b = 0; b < 2; ++b) {
        const CCircleBuffer& a = Access::Live(mono).GetPatterns()[b];
        const CCircleBuffer& c = Access::Live(st).GetPatterns()[b];
        ASSERT_EQ(a.GetWritePos(), c.GetWritePos());
        for (int i = 0; i < a.GetLength(); ++i)
            ASSERT_TRUE(SameBits(a.GetData()[i], c.GetData()[i])) << "band " << b << " index " << i;
    }
}

// A pattern matched against its own recording, every frame (threshold 0),
// to fill the event list.
TEST(Detector, EventList)
{
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 0), 1);
    const std::vector<short> rec = BurstSound(1.5, 9000, 8);
    MemoryStream s(Pcm16(rec));
    ASSERT_EQ(det.AddPattern16bit(&s, Format(), 0), 1);
    det.SetThreshold(0.0f, 0.0f);
    std::vector<unsigned char> block = Pcm16(rec);
    ASSERT_EQ(det.Process(block.data(), static_cast<int>(block.size())), 1);
    const unsigned short n = det.GetEventCount();
    ASSERT_GE(n, 3);
    // For an in-range position GetEvent gives the pattern index, here always 0. Past the end it
    // returns the requested position itself, and the sample count and score read as 0.
    EXPECT_EQ(det.GetEvent(n), n);
    EXPECT_EQ(det.GetEvent(n + 2), n + 2);
    EXPECT_EQ(det.GetEvent(0), 0);
    EXPECT_EQ(det.GetEventSampleCount(n), 0u);
    EXPECT_EQ(det.GetEventScore(n), 0.0f);
    // Events carry the live sample count at a frame end, increasing.
    for (unsigned short i = 0; i < n; ++i) {
        // Events are raised only at frame ends, so every count is a multiple of the 23 samples in
        // a frame.
        EXPECT_EQ(det.GetEventSampleCount(i) % 23, 0u);
        EXPECT_GT(det.GetEventScore(i), 0.0f);
        if (i > 0) { EXPECT_GT(det.GetEventSampleCount(i), det.GetEventSampleCount(i - 1)); }
    }
    // The last event falls on the last whole frame of the recording: 66150 / 23 * 23 = 66148.
    EXPECT_EQ(det.GetEventSampleCount(n - 1), rec.size() / 23 * 23);
    det.ClearEventList();
    EXPECT_EQ(det.GetEventCount(), 0);
    EXPECT_EQ(det.GetEventSampleCount(0), 0u);

    // The live count restarts with Init.
    ASSERT_EQ(det.Init(44100, 0), 1);
    // Samples are fed one at a time, each rebuilt as a little-endian short from two bytes. The
    // pattern learnt earlier is still held after the new Init.
    for (int i = 0; i < 23 * 2000; ++i) det.Process(static_cast<short>(block[2 * i] | (block[2 * i + 1] << 8)));
    // Only 46000 samples have been fed since Init. Any event must carry a count within that, which
    // fails if the count had kept the earlier 66150 samples.
    if (det.GetEventCount() > 0) { EXPECT_LE(det.GetEventSampleCount(det.GetEventCount() - 1), 23u * 2000); }
}

}  // namespace
