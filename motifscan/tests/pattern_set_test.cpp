// Learning once into a shared pattern set: the same patterns as a
// detector's own learning (also many recordings in one call), the same detections through detectors that
// share them (also from several threads), holds kept per detector.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "test_support.h"

namespace {

using Access = CMotifscanTestAccess;

// The detector's and the set's Init calls in the second config both take this table with a count
// of 4.
const FILTER_PARAM kThreeBands[4] = {{FILTER_BANDPASS, 700, 3.0f},
                                     {FILTER_HIGHPASS, 1500, 0.7f},
                                     {FILTER_BANDPASS, 3000, 8.0f},
                                     {FILTER_LOWPASS, 200, 0.9f}};

struct Recording {
    const char* name;
    std::vector<short> samples;
    tWAVEFORMATEX format;
    // Index of the interleaved channel to learn.
    unsigned char channel;
    int maxChunk;  // > 0: the stream delivers at most this many bytes per read
};

// Right must have at least as many samples as left; the output holds left.size() pairs.
std::vector<short> Interleave(const std::vector<short>& left, const std::vector<short>& right)
{
    std::vector<short> out;
    for (size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

// On interleaved input the extra value is a lone first-channel sample of an unfinished block.
std::vector<short> WithTail(std::vector<short> samples)
{
    samples.push_back(-7000);
    return samples;
}

std::vector<Recording> Recordings()
{
    // Covers a refused short sound, a second channel read in odd 333-byte pieces that split
    // samples, a partial last block, a 48 kHz rate and 4096-byte reads.
    return {
        {"bursts, 2 s", BurstSound(2.0, 9000, 11), Format(), 0, 0},
        {"chirp near the lower limit", Chirp(1.006, 400, 2600, 8000), Format(), 0, 0},
        {"too short: refused", BurstSound(0.9, 9000, 12), Format(), 0, 0},
        {"stereo, second channel, odd reads", Interleave(NoiseSamples(66150, 3000, 13), BurstSound(1.5, 9000, 14)),
         Format(44100, 2), 1, 333},
        // 66147 whole blocks and a half: the tail's sample completes a frame.
        {"stereo, a partial last block",
         WithTail(Interleave(BurstSound(66147.5 / 44100, 9000, 16), NoiseSamples(66147, 3000, 17))), Format(44100, 2),
         0, 0},
        {"48 kHz", BurstSound(3.0, 9000, 15, 48000), Format(48000), 0, 0},
        {"near the upper limit", Chirp(10.004, 300, 3000, 9000), Format(), 0, 4096},
    };
}

// Templated so the same call learns into a CMotifscan or a CPatternSet; returns that call's
// result.
template <class Learner>
int LearnInto(Learner& learner, const Recording& r)
{
    MemoryStream stream(Pcm16(r.samples));
    stream.m_maxChunk = r.maxChunk;
    return learner.AddPattern16bit(&stream, r.format, r.channel);
}

void ExpectSamePattern(const CPatternDSP& a, const CPatternDSP& b)
{
    // Shapes are asserted first so the loops below cannot index past either pattern.
    ASSERT_EQ(a.BandCount(), b.BandCount());
    ASSERT_EQ(a.GetFrameCount(), b.GetFrameCount());
    ASSERT_EQ(a.PointCount(), b.PointCount());
    ASSERT_EQ(a.CoarseCount(), b.CoarseCount());
    EXPECT_EQ(a.m_step, b.m_step);
    EXPECT_EQ(a.m_coarseStep, b.m_coarseStep);
    for (int band = 0; band < a.BandCount(); ++band)
        for (int k = 0; k < a.PointCount(); ++k)
            ASSERT_TRUE(SameBits(a.FinePointsFloat(band)[k], b.FinePointsFloat(band)[k])) << band << " " << k;
    for (int k = 0; k < a.CoarseCount(); ++k)
        ASSERT_TRUE(SameBits(a.CoarsePointsFloat()[k], b.CoarsePointsFloat()[k])) << k;
    // Energy has BandCount()+1 entries, the last one for the coarse points.
    for (int band = 0; band <= a.BandCount(); ++band) EXPECT_TRUE(SameBits(a.m_energy[band], b.m_energy[band])) << band;
}

TEST(PatternSet, LearnsWhatTheDetectorLearns)
{
    // Each row pairs a detector Init with a set Init of equal parameters, so both learn under
    // identical settings.
    struct Config {
        const char* name;
        int (*initDetector)(CMotifscan&);
        int (*initSet)(CPatternSet&);
    } configs[] = {
        {"standard", [](CMotifscan& d) { return d.Init(44100, 0); }, [](CPatternSet& s) { return s.Init(44100); }},
        {"three bands, every frame kept, 1..11 s",
         [](CMotifscan& d) { return d.Init(32000, 1000, 1, 11, 4, kThreeBands, 0, 1); },
         [](CPatternSet& s) { return s.Init(32000, 1000, 1, 11, 4, kThreeBands, 0); }},
    };
    for (const Config& c : configs) {
        SCOPED_TRACE(c.name);
        CMotifscan own;
        CPatternSet set;
        ASSERT_EQ(c.initDetector(own), 1);
        ASSERT_EQ(c.initSet(set), 1);
        const std::vector<Recording> recordings = Recordings();
        std::vector<int> want;
        // Each recording is learnt twice, and want keeps the detector's result for each one in
        // order, to check the set call by call.
        for (int pass = 0; pass < 2; ++pass)
            for (const Recording& r : recordings) {
                SCOPED_TRACE(r.name);
                want.push_back(LearnInto(own, r));
                EXPECT_EQ(LearnInto(set, r), want.back());
            }
        // Matches the null-stream source appended at the end of each batch, which must learn
        // nothing.
        want.push_back(0);
        ASSERT_EQ(set.GetPatternCount(), Access::PatternCount(own));
        // Requires that real learning happened, so the comparisons below are not vacuous.
        ASSERT_GE(set.GetPatternCount(), 6u);
        CMotifscan shared;
        EXPECT_EQ(shared.AttachPatterns(set), set.GetPatternCount());
        for (size_t i = 0; i < Access::PatternCount(own); ++i)
            ExpectSamePattern(Access::Pattern(shared, i), Access::Pattern(own, i));

        // A batch learns the list twice over in one call, two at a time side
        // by side (rates and lengths differ, so runs end unevenly), on one
        // thread and split over two.
        for (int threads : {1, 2}) {
            SCOPED_TRACE(threads);
            CPatternSet batch;
            ASSERT_EQ(c.initSet(batch), 1);
            std::vector<std::unique_ptr<MemoryStream>> streams;
            std::vector<PATTERN_SOURCE> sources;
            for (int pass = 0; pass < 2; ++pass)
                for (const Recording& r : recordings) {
                    streams.push_back(std::make_unique<MemoryStream>(Pcm16(r.samples)));
                    streams.back()->m_maxChunk = r.maxChunk;
                    // learnt starts at -1, so every entry the batch leaves unwritten fails the
                    // comparison with want.
                    sources.push_back({streams.back().get(), r.format, r.channel, -1});
                }
            sources.push_back({nullptr, Format(), 0, -1});
            // The last argument is the thread count, 1 or 2 in this loop.
            const int learnt = batch.AddPatterns16bit(sources.data(), static_cast<int>(sources.size()), threads);
            for (size_t k = 0; k < sources.size(); ++k) EXPECT_EQ(sources[k].learnt, want[k]) << "source " << k;
            ASSERT_EQ(batch.GetPatternCount(), Access::PatternCount(own));
            EXPECT_EQ(learnt, batch.GetPatternCount());
            CMotifscan sharedBatch;
            EXPECT_EQ(sharedBatch.AttachPatterns(batch), batch.GetPatternCount());
            for (size_t i = 0; i < Access::PatternCount(own); ++i) {
                SCOPED_TRACE(i);
                ExpectSamePattern(Access::Pattern(sharedBatch, i), Access::Pattern(own, i));
            }
        }
    }
}

// The channel's samples alone, as mono, give the same pattern as the
// interleaved recording whose last block is cut short after its sample.
TEST(PatternSet, TailOfAPartialBlockIsLearnt)
{
    const std::vector<short> left = BurstSound(66147.5 / 44100, 9000, 16);
    std::vector<short> mono = WithTail(left);
    // The noise matches left's length before the tail, so the stereo tail is a lone left-channel
    // sample.
    const std::vector<short> stereo = WithTail(Interleave(left, NoiseSamples(left.size(), 3000, 17)));
    ASSERT_EQ((mono.size()) % 23, 0u);  // the tail's sample completes a frame
    MemoryStream monoStream(Pcm16(mono)), stereoStream(Pcm16(stereo));
    // The stereo source learns channel 0, which holds the same samples as the mono source; the
    // last field receives each source's learnt count.
    PATTERN_SOURCE sources[2] = {{&stereoStream, Format(44100, 2), 0, 0}, {&monoStream, Format(), 0, 0}};
    CPatternSet set;
    ASSERT_EQ(set.Init(44100), 1);
    ASSERT_EQ(set.AddPatterns16bit(sources, 2), 2);
    CMotifscan det;
    ASSERT_EQ(det.AttachPatterns(set), 2);
    // Patterns attach in source order: 0 from stereo, 1 from mono.
    ExpectSamePattern(Access::Pattern(det, 0), Access::Pattern(det, 1));
}

TEST(PatternSet, RefusesLikeTheDetector)
{
    CPatternSet set;
    MemoryStream early(Pcm16(BurstSound(2.0, 9000, 21)));
    EXPECT_EQ(set.AddPattern16bit(&early, Format(), 0), 0);  // before Init
    EXPECT_EQ(set.Init(0), 0);
    EXPECT_EQ(set.Init(44100, 10, 1, 10, 3, kThreeBands, 160), 0);   // period under one sample
    EXPECT_EQ(set.Init(44100, 544, 1, 10, 1, kThreeBands, 160), 0);  // no band
    EXPECT_EQ(set.Init(44100, 544, 1, 10, 3, nullptr, 160), 0);
    // After the failed Inits the set still refuses to learn.
    EXPECT_EQ(set.AddPattern16bit(&early, Format(), 0), 0);
    ASSERT_EQ(set.Init(44100), 1);
    EXPECT_EQ(set.AddPattern16bit(nullptr, Format(), 0), 0);
    EXPECT_EQ(set.AddPattern16bit(&early, Format(), 0), 1);
    EXPECT_EQ(set.GetPatternCount(), 1u);
}

// An input with the learnt sounds in noise, and a shared set of them.
struct Scene {
    std::vector<short> input;
    std::vector<std::vector<short>> sounds;
    CPatternSet set;

    Scene()
    {
        // Even k gives bursts and odd k chirps, each longer than the one before.
        for (int k = 0; k < 6; ++k)
            sounds.push_back(k % 2 ? Chirp(1.2 + 0.3 * k, 300.0 + 200 * k, 2600, 9000)
                                   : BurstSound(1.1 + 0.4 * k, 9000, 32 + k));
        // Each sound twice, a little apart; the input ends while the last
        // one is still held (within F frames of its match).
        size_t at = 44100 / 2;
        std::vector<size_t> starts;
        for (int copy = 0; copy < 2; ++copy)
            for (const auto& s : sounds) {
                starts.push_back(at);
                // Copies start half a second in and are spaced by the sound's length plus 13000
                // samples.
                at += s.size() + 13000;
            }
        input = NoiseSamples(at, 1500, 31);
        for (size_t n = 0; n < starts.size(); ++n) {
            const std::vector<short>& s = sounds[n % sounds.size()];
            for (size_t i = 0; i < s.size(); ++i) {
                short& x = input[starts[n] + i];
                // The sum is clamped to the 16-bit range before the cast.
                x = static_cast<short>(std::max(-32768, std::min(32767, x + s[i])));
            }
        }
        // Each sound is learnt clean, without the noise; callers check the count of 6.
        set.Init(44100);
        for (const auto& s : sounds) {
            MemoryStream stream(Pcm16(s));
            set.AddPattern16bit(&stream, Format(), 0);
        }
    }
};

// Feeds the whole input in odd-sized blocks; every event, in order.
std::vector<Event> Search(CMotifscan& det, const std::vector<short>& input)
{
    det.SetThreshold(0.55f);
    const std::vector<unsigned char> bytes = Pcm16(input);
    std::vector<Event> events;
    Noise sizes(5);
    for (size_t off = 0; off < bytes.size();) {
        // Blocks are an even 2 to 18000 bytes, so no sample is split. A fresh Noise(5) per call
        // gives every search the same block sizes, so events compare exactly.
        const size_t n = std::min<size_t>(bytes.size() - off, 2 * (1 + sizes.Next() % 9000));
        det.Process(bytes.data() + off, static_cast<int>(n));
        // Events are drained after each block, keeping their order across blocks.
        for (const Event& e : TakeEvents(det)) events.push_back(e);
        off += n;
    }
    return events;
}

// A fresh standard detector with the whole set attached.
std::vector<Event> SearchShared(const CPatternSet& set, const std::vector<short>& input)
{
    CMotifscan det;
    // A setup failure is recorded but the search still runs, so the event comparison reports too.
    if (det.Init(44100, 1) != 1 || det.AttachPatterns(set) != set.GetPatternCount())
        ADD_FAILURE() << "detector not set up";
    return Search(det, input);
}

void ExpectSameEvents(const std::vector<Event>& got, const std::vector<Event>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].index, want[i].index) << "event " << i;
        EXPECT_EQ(got[i].samples, want[i].samples) << "event " << i;
        EXPECT_TRUE(SameBits(got[i].score, want[i].score)) << "event " << i;
    }
}

TEST(PatternSet, SharedPatternsFindWhatOwnPatternsFind)
{
    const Scene scene;
    ASSERT_EQ(scene.set.GetPatternCount(), 6u);
    CMotifscan own;
    ASSERT_EQ(own.Init(44100, 1), 1);
    for (const auto& s : scene.sounds) {
        MemoryStream stream(Pcm16(s));
        ASSERT_EQ(own.AddPattern16bit(&stream, Format(), 0), 1);
    }
    const std::vector<Event> want = Search(own, scene.input);
    // At least six events, so equality is checked over real detections.
    ASSERT_GE(want.size(), 6u);

    struct Row {
        const char* name;
        bool attachBeforeInit;
        unsigned short split;  // attach [0, split) and [split, end) in two calls
    } rows[] = {
        {"attached after Init", false, 6}, {"attached before Init", true, 6}, {"attached in two calls", false, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Twice over the same set: a hold of the first detector must not
        // reach the second.
        for (int pass = 0; pass < 2; ++pass) {
            CMotifscan det;
            // Patterns attached before Init must survive it.
            if (r.attachBeforeInit) { ASSERT_EQ(det.AttachPatterns(scene.set), 6); }
            ASSERT_EQ(det.Init(44100, 1), 1);
            if (!r.attachBeforeInit) {
                ASSERT_EQ(det.AttachPatterns(scene.set, 0, r.split), r.split);
                // The second call takes the rest, from split to the end.
                if (r.split < 6) { ASSERT_EQ(det.AttachPatterns(scene.set, r.split), 6 - r.split); }
            }
            ExpectSameEvents(Search(det, scene.input), want);
        }
    }
}

TEST(PatternSet, SliceEventsAreThoseOfItsPatterns)
{
    const Scene scene;
    const std::vector<Event> all = SearchShared(scene.set, scene.input);

    CMotifscan slice;
    ASSERT_EQ(slice.Init(44100, 1), 1);
    // Set patterns 2, 3 and 4 become slice indices 0, 1 and 2.
    ASSERT_EQ(slice.AttachPatterns(scene.set, 2, 3), 3);
    EXPECT_EQ(slice.AttachPatterns(scene.set, 6), 0);     // past the end
    EXPECT_EQ(slice.AttachPatterns(scene.set, 1, 0), 0);  // empty
    std::vector<Event> want;
    // The slice must find exactly the full search's events for patterns 2 to 4, renumbered by
    // subtracting 2.
    for (const Event& e : all)
        if (e.index >= 2 && e.index < 5) want.push_back({static_cast<unsigned short>(e.index - 2), e.samples, e.score});
    ASSERT_FALSE(want.empty());
    ExpectSameEvents(Search(slice, scene.input), want);
}

// Detectors on several threads read one set at once (ThreadSanitizer
// watches this test).
TEST(PatternSet, DetectorsOnThreadsShareOneSet)
{
    const Scene scene;
    const std::vector<Event> want = SearchShared(scene.set, scene.input);

    std::vector<std::vector<Event>> got(3);
    std::vector<std::thread> threads;
    // Each thread writes only its own vector and reads the scene.
    for (auto& events : got) threads.emplace_back([&scene, &events] { events = SearchShared(scene.set, scene.input); });
    for (auto& t : threads) t.join();
    for (const auto& events : got) ExpectSameEvents(events, want);
}

// Attached patterns outlive the set.
TEST(PatternSet, PatternsOutliveTheSet)
{
    std::vector<Event> want;
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 1), 1);
    std::vector<short> input;
    {
        Scene scene;
        input = scene.input;
        want = SearchShared(scene.set, input);
        ASSERT_EQ(det.AttachPatterns(scene.set), 6);
    }
    ExpectSameEvents(Search(det, input), want);
}

}  // namespace
