// Learning a pattern: limits, layout of the thinned points, energies.
#include <gtest/gtest.h>

#include "filter_bank.h"
#include "test_support.h"

namespace {

using Access = CMotifscanTestAccess;

const FILTER_PARAM kStandard[3] = {
    {FILTER_BANDPASS, 800, 4.0f}, {FILTER_BANDPASS, 2000, 10.0f}, {FILTER_LOWPASS, 50, 1.0f}};

// Each step adds in double but stores the running sum as float. This reproduces the bit pattern
// that m_energy is compared against.
float SumSquares(const std::vector<float>& v)
{
    float s = 0;
    for (float x : v) s = static_cast<float>(static_cast<double>(s) + static_cast<double>(x) * x);
    return s;
}

// The pattern frame count is (bytes / bytes-per-ms - 5) ms * 1000 / 544. Here 176400 / 88 = 2004,
// minus 5 is 1999 ms, and 1 999 000 / 544 gives 3674. The 160-point limit gives a step of 22
// frames. The coarse step is ten points, 220 frames.
TEST(Learning, TwoSecondExample)
{
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 0), 1);
    const std::vector<short> rec = BurstSound(2.0, 9000, 11);
    ASSERT_EQ(rec.size(), 88200u);
    MemoryStream stream(Pcm16(rec));
    ASSERT_EQ(det.AddPattern16bit(&stream, Format(), 0), 1);
    const CPatternDSP& p = Access::Pattern(det, 0);
    EXPECT_EQ(p.GetFrameCount(), 3674);
    EXPECT_EQ(p.GetSamplesPerFrame(), 23);
    EXPECT_EQ(p.m_step, 22);
    EXPECT_EQ(p.m_coarseStep, 220);

    // Full-resolution reference: the same front-end over the same samples.
    CDSP full;
    // A 1999 ms history holds the same 3674 frames as the pattern, so ages up to the oldest kept
    // point, 3499, are still present. 88200 samples / 23 = 3834 frames.
    ASSERT_EQ(full.Init(44100, 1999, 544, 2), 1);
    CIIR band[2], env[2];
    DesignFilterBank(band, env, 2, kStandard, 44100, 544);
    int frames = 0;
    for (short s : rec) frames += full.Process(s, band, env, 2);
    EXPECT_EQ(frames, 3834);

    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        const CCircleBuffer& ring = p.GetPatterns()[b];
        ASSERT_EQ(ring.GetLength(), 160);
        // The 160 points fill the ring exactly once, so the write position has wrapped back to 0.
        EXPECT_EQ(ring.GetWritePos(), 0);
        std::vector<float> points;
        for (int j = 0; j < 160; ++j) {
            // index 159 - j holds the point of age 1 + j, the frame of age 1 + 22 j
            ASSERT_EQ(ring.GetData()[159 - j], full.GetPatterns()[b].GetAge(1 + 22 * j)) << "point " << j;
            points.push_back(ring.GetData()[159 - j]);
        }
        EXPECT_EQ(1 + 22 * 159, 3499);
        // m_energy for each band is the sum of squares of its 160 kept points.
        EXPECT_TRUE(SameBits(p.m_energy[b], SumSquares(points)));
    }
    // Coarse reference: the 16 points the pre-test correlates, ages 1 .. 3301.
    std::vector<float> coarse;
    for (int j = 0; j < 16; ++j) coarse.push_back(full.GetPatterns()[0].GetAge(1 + 220 * j));
    // The third energy covers only band 0, at every tenth point.
    EXPECT_TRUE(SameBits(p.m_energy[2], SumSquares(coarse)));
    EXPECT_EQ(p.CoarseCount(), 16);
}

// Rows straddle the duration limits. 88440 / 88 = 1005, less 5 is 1000 ms: accepted; 88439 gives
// 999 ms: refused. 880527 gives 10000 ms: accepted; 880528 gives 10001 ms, over the 10 s history:
// refused. Empty input is refused.
TEST(Learning, LengthLimits)
{
    struct Row {
        size_t bytes;
        int accepted;
    } rows[] = {{88440, 1}, {88439, 0}, {880527, 1}, {880528, 0}, {0, 0}};
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 0), 1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bytes);
        std::vector<short> s = NoiseSamples(r.bytes / 2, 3000, 5);
        std::vector<unsigned char> bytes = Pcm16(s);
        // Padding with zeros gives the exact byte count; for an odd count this adds one loose
        // byte.
        bytes.resize(r.bytes, 0);
        MemoryStream stream(bytes);
        EXPECT_EQ(det.AddPattern16bit(&stream, Format(), 0), r.accepted);
    }
    EXPECT_EQ(Access::PatternCount(det), 2u);
    EXPECT_EQ(Access::Pattern(det, 0).GetFrameCount(), 1838);   // 1000 ms
    EXPECT_EQ(Access::Pattern(det, 1).GetFrameCount(), 18382);  // 10000 ms
}

// Format fields run: tag, channels, rate, bytes per second, block align, bits, extra size. 800
// bytes per second gives 0 bytes per ms. A 1-byte block cannot hold a 16-bit sample. Channel 1 at
// a 2-byte block lies past the block.
TEST(Learning, RefusesUnreadableFormats)
{
    const std::vector<unsigned char> bytes = Pcm16(NoiseSamples(88200, 3000, 7));
    struct Row {
        const char* name;
        tWAVEFORMATEX format;
        unsigned char channel;
    } rows[] = {
        {"block align 0", {1, 1, 44100, 88200, 0, 16, 0}, 0},
        {"bytes per ms 0", {1, 1, 400, 800, 2, 16, 0}, 0},
        {"block align 1", {1, 1, 44100, 44100, 1, 8, 0}, 0},
        {"channel past its block", {1, 2, 44100, 88200, 2, 16, 0}, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CMotifscan det;
        ASSERT_EQ(det.Init(44100, 0), 1);
        MemoryStream stream(bytes);
        EXPECT_EQ(det.AddPattern16bit(&stream, r.format, r.channel), 0);
        EXPECT_EQ(Access::PatternCount(det), 0u);
    }
}

TEST(Learning, RefusesFailedSeekAndEmptyWindow)
{
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 0), 1);
    MemoryStream failing(Pcm16(NoiseSamples(88200, 3000, 7)));
    failing.m_failSeek = true;
    EXPECT_EQ(det.AddPattern16bit(&failing, Format(), 0), 0);
    EXPECT_EQ(det.AddPattern16bit(nullptr, Format(), 0), 0);

    // With no lower limit, 5 ms of sound keeps 0 ms: no frame to hold.
    CMotifscan open;
    // The third Init argument of 0 removes the lower length limit. 220 samples, 440 bytes, is 5 ms
    // less 5, so 0 ms and refused. 264 samples, 528 bytes, give 1 ms, which holds 1 frame.
    ASSERT_EQ(open.Init(44100, 544, 0, 10, 3, kStandard, 160, 0), 1);
    MemoryStream tiny(Pcm16(NoiseSamples(220, 3000, 7)));
    EXPECT_EQ(open.AddPattern16bit(&tiny, Format(), 0), 0);
    MemoryStream small(Pcm16(NoiseSamples(264, 3000, 7)));
    EXPECT_EQ(open.AddPattern16bit(&small, Format(), 0), 1);
    EXPECT_EQ(Access::Pattern(open, 0).GetFrameCount(), 1);
    // None of the refused calls on det added a pattern.
    EXPECT_EQ(Access::PatternCount(det), 0u);

    CMotifscan unconfigured;
    MemoryStream ok(Pcm16(NoiseSamples(88200, 3000, 7)));
    EXPECT_EQ(unconfigured.AddPattern16bit(&ok, Format(), 0), 0);
}

// The copy follows the ring's storage order, not age order.
std::vector<float> Points(const CPatternDSP& p, int band)
{
    const CCircleBuffer& r = p.GetPatterns()[band];
    return std::vector<float>(r.GetData(), r.GetData() + r.GetLength());
}

// Pattern 0 is learnt from the left channel and pattern 1 from the right, both as mono. Stereo
// rows must reproduce one of them: channel 1 gives the right, channels 0 and 2 the left.
// m_maxChunk limits each Read, so 1001- and 3-byte reads split samples across calls. The learnt
// points must come out the same.
TEST(Learning, ChannelChoiceAndShortReads)
{
    const std::vector<short> left = BurstSound(1.5, 8000, 21);
    const std::vector<short> right = Chirp(1.5, 600, 2400, 8000);
    std::vector<short> stereo;
    for (size_t i = 0; i < left.size(); ++i) {
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
    }
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 0), 1);
    MemoryStream l(Pcm16(left)), r(Pcm16(right));
    ASSERT_EQ(det.AddPattern16bit(&l, Format(), 0), 1);
    ASSERT_EQ(det.AddPattern16bit(&r, Format(), 0), 1);
    // Stereo halves the duration per byte count: learn at the mono rate of
    // a stereo format so that both see 1.5 s.
    struct Row {
        const char* name;
        unsigned char channel;
        int maxChunk;
        size_t same;
    } rows[] = {{"channel 1", 1, 0, 1},
                {"channel 0", 0, 0, 0},
                {"channel 2 of 2", 2, 0, 0},
                {"channel 1, odd reads", 1, 1001, 1},
                {"channel 0, 3-byte reads", 0, 3, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryStream s(Pcm16(stereo));
        s.m_maxChunk = row.maxChunk;
        ASSERT_EQ(det.AddPattern16bit(&s, Format(44100, 2), row.channel), 1);
        const CPatternDSP& got = Access::Pattern(det, Access::PatternCount(det) - 1);
        for (int b = 0; b < 2; ++b)
            EXPECT_EQ(Points(got, b), Points(Access::Pattern(det, row.same), b)) << "band " << b;
    }
}

// Learning the same bytes twice gives identical points and coarse energy, so no state carries
// between learnings. At 22050 Hz a frame holds 11 samples and a millisecond holds 44 bytes.
TEST(Learning, SameRecordingTwiceAndOtherRate)
{
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 0), 1);
    const std::vector<unsigned char> bytes = Pcm16(BurstSound(3.0, 8000, 4, 22050));
    MemoryStream a(bytes), b(bytes);
    ASSERT_EQ(det.AddPattern16bit(&a, Format(22050), 0), 1);
    ASSERT_EQ(det.AddPattern16bit(&b, Format(22050), 0), 1);
    const CPatternDSP& p = Access::Pattern(det, 0);
    EXPECT_EQ(p.GetSamplesPerFrame(), 11);
    EXPECT_EQ(p.GetFrameCount(), static_cast<int>((bytes.size() / 44 - 5) * 1000 / 544));  // bpm 44
    for (int band = 0; band < 2; ++band) EXPECT_EQ(Points(p, band), Points(Access::Pattern(det, 1), band));
    EXPECT_EQ(p.m_energy[2], Access::Pattern(det, 1).m_energy[2]);
}

// A point limit of 0 keeps every frame. The coarse pre-test still takes every tenth point,
// counting the first.
TEST(Learning, EveryFrameWhenNotThinned)
{
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 544, 1, 10, 3, kStandard, 0, 0), 1);
    MemoryStream s(Pcm16(BurstSound(1.2, 8000, 9)));
    ASSERT_EQ(det.AddPattern16bit(&s, Format(), 0), 1);
    const CPatternDSP& p = Access::Pattern(det, 0);
    EXPECT_EQ(p.m_step, 1);
    EXPECT_EQ(p.PointCount(), p.GetFrameCount());
    EXPECT_EQ(p.CoarseCount(), (p.PointCount() - 1) / 10 + 1);
}

TEST(Learning, PatternLimit)
{
    CMotifscan det;
    // The 1 s history and no lower limit let a 264-sample recording learn as a single-frame
    // pattern.
    ASSERT_EQ(det.Init(44100, 544, 0, 1, 3, kStandard, 160, 0), 1);
    const std::vector<unsigned char> bytes = Pcm16(NoiseSamples(264, 3000, 1));  // F = 1
    for (int i = 0; i < 32767; ++i) {
        MemoryStream s(bytes);
        ASSERT_EQ(det.AddPattern16bit(&s, Format(), 0), 1) << i;
    }
    MemoryStream s(bytes);
    // The 32768th pattern is refused and the count stays at 32767.
    EXPECT_EQ(det.AddPattern16bit(&s, Format(), 0), 0);
    EXPECT_EQ(Access::PatternCount(det), 32767u);
}

}  // namespace
