// Matching: self-match, invariances, hold, event order, the fast paths
// against the restated detector, and a realistic search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "restated_detector.h"
#include "test_support.h"

namespace {

using Access = CMotifscanTestAccess;

const FILTER_PARAM kStandard[3] = {
    {FILTER_BANDPASS, 800, 4.0f}, {FILTER_BANDPASS, 2000, 10.0f}, {FILTER_LOWPASS, 50, 1.0f}};

int Learn(CMotifscan& det, const std::vector<short>& rec)
{
    MemoryStream s(Pcm16(rec));
    return det.AddPattern16bit(&s, Format(), 0);
}

std::vector<Event> Feed(CMotifscan& det, const std::vector<short>& samples)
{
    const std::vector<unsigned char> bytes = Pcm16(samples);
    det.Process(bytes.data(), static_cast<int>(bytes.size()));
    return TakeEvents(det);
}

std::vector<short> Concat(std::initializer_list<std::vector<short>> parts)
{
    std::vector<short> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Feeds input[pos, pos + n) through either entry point and collects the
// events.
void FeedPiece(CMotifscan& det, const std::vector<short>& input, size_t pos, size_t n, bool singly,
               std::vector<Event>& events)
{
    if (singly) {
        for (size_t i = 0; i < n; ++i) det.Process(input[pos + i]);
    } else {
        const std::vector<unsigned char> bytes =
            Pcm16(std::vector<short>(input.begin() + pos, input.begin() + pos + n));
        det.Process(bytes.data(), static_cast<int>(bytes.size()));
    }
    for (const Event& e : TakeEvents(det)) events.push_back(e);
}

// Events of the detector or of the restated one (same fields).
template <class Want>
void ExpectSameEvents(const std::vector<Event>& fast, const std::vector<Want>& want)
{
    ASSERT_EQ(fast.size(), want.size());
    for (size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i].index, want[i].index) << "event " << i;
        ASSERT_EQ(fast[i].samples, want[i].samples) << "event " << i;
        ASSERT_TRUE(SameBits(fast[i].score, want[i].score)) << "event " << i;
    }
}

TEST(Matching, OwnRecordingMatchesInItsLastFrame)
{
    const std::vector<short> rec = BurstSound(1.5, 9000, 31);
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 544, 1, 10, 3, kStandard, 0, 0), 1);
    ASSERT_EQ(Learn(det, rec), 1);
    det.SetThreshold(0.999f);
    const std::vector<Event> ev = Feed(det, rec);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back().samples, rec.size() / 23 * 23);
    EXPECT_NEAR(ev.back().score, 1.0f, 1e-5f);
    for (const Event& e : ev) EXPECT_GE(e.samples + 23 * 3, rec.size() / 23 * 23);  // only the last frames

    // Lower threshold with repeats suppressed: the first of the nearby
    // matches is the only event.
    CMotifscan once;
    ASSERT_EQ(once.Init(44100, 544, 1, 10, 3, kStandard, 0, 1), 1);
    ASSERT_EQ(Learn(once, rec), 1);
    once.SetThreshold(0.9f);
    const std::vector<Event> one = Feed(once, rec);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_LE(one[0].samples, rec.size() / 23 * 23);
}

TEST(Matching, ScaleAndSignInvariance)
{
    const std::vector<short> rec = BurstSound(2.0, 9000, 41);
    const std::vector<short> input = Concat({NoiseSamples(44100, 1500, 42), rec, NoiseSamples(22050, 1500, 43)});
    auto run = [&](double factor) {
        CMotifscan det;
        EXPECT_EQ(det.Init(44100, 1), 1);
        EXPECT_EQ(Learn(det, rec), 1);
        det.SetThreshold(0.8f);
        std::vector<short> scaled(input.size());
        for (size_t i = 0; i < input.size(); ++i) scaled[i] = static_cast<short>(std::lround(input[i] * factor));
        return Feed(det, scaled);
    };
    const std::vector<Event> base = run(1.0);
    ASSERT_EQ(base.size(), 1u);
    // Exact: doubling and negation commute with every rounding step.
    for (double f : {2.0, -1.0, -2.0}) {
        SCOPED_TRACE(f);
        const std::vector<Event> got = run(f);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].samples, base[0].samples);
        EXPECT_TRUE(SameBits(got[0].score, base[0].score));
    }
    const std::vector<Event> odd = run(0.37);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_NEAR(static_cast<double>(odd[0].samples), static_cast<double>(base[0].samples), 23.0 * 2);
    EXPECT_NEAR(odd[0].score, base[0].score, 2e-3);
}

// After a match at frame t the next event comes no earlier than t + F + 2,
// also for a pattern as long as the live history.
TEST(Matching, HoldAfterMatch)
{
    struct Row {
        const char* name;
        unsigned char maxSeconds;
        size_t samples;
    } rows[] = {{"short pattern", 10, 52920}, {"full-length pattern", 1, 44220}};  // F 2197; F = L
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<short> rec = BurstSound(1.2, 9000, 51);
        rec.resize(r.samples);
        CMotifscan det;
        ASSERT_EQ(det.Init(44100, 544, 1, r.maxSeconds, 3, kStandard, 160, 1), 1);
        ASSERT_EQ(Learn(det, rec), 1);
        const int frames = det.GetPatternFrameCount(0);
        EXPECT_EQ(det.GetPatternFrameCount(1), 0);
        if (r.maxSeconds == 1) { ASSERT_GE(frames, Access::Live(det).GetFrameCount() - 1); }
        det.SetThreshold(0.0f, 0.0f);
        std::vector<short> input;
        for (int i = 0; i < 4; ++i) input.insert(input.end(), rec.begin(), rec.end());
        const std::vector<Event> ev = Feed(det, input);
        ASSERT_GE(ev.size(), 2u);
        bool exact = false;
        for (size_t i = 1; i < ev.size(); ++i) {
            const long long gap = static_cast<long long>(ev[i].samples - ev[i - 1].samples) / 23;
            EXPECT_GE(gap, frames + 2);
            exact = exact || gap == frames + 2;
        }
        EXPECT_TRUE(exact) << "re-armed pattern tested from F + 2 on";
    }
}

TEST(Matching, MarkPositionHoldsWithoutSuppression)
{
    const std::vector<short> rec = BurstSound(1.2, 9000, 61);
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 0), 1);
    ASSERT_EQ(Learn(det, rec), 1);
    det.SetThreshold(0.0f, 0.0f);
    const int frames = Access::Pattern(det, 0).GetFrameCount();
    std::vector<short> input = Concat({rec, rec, rec});
    const std::vector<unsigned char> bytes = Pcm16(input);
    det.Process(bytes.data(), 23 * 2 * 100);
    TakeEvents(det);
    det.MarkPosition(1);  // no such pattern
    det.MarkPosition(0);
    det.Process(bytes.data() + 23 * 2 * 100, static_cast<int>(bytes.size()) - 23 * 2 * 100);
    const std::vector<Event> ev = TakeEvents(det);
    ASSERT_FALSE(ev.empty());
    EXPECT_GE(ev.front().samples, 23ull * (100 + frames + 2));
    EXPECT_GT(ev.size(), 2u);  // not suppressed once re-armed
}

TEST(Matching, EventsOfOneFrameInDescendingOrder)
{
    const std::vector<short> rec = BurstSound(1.5, 9000, 71);
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 0), 1);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Learn(det, (i == 1 || i == 4) ? rec : Chirp(1.5, 300.0 + 400 * i, 2500, 9000)), 1);
    det.SetThreshold(0.999f);
    const std::vector<Event> ev = Feed(det, rec);
    ASSERT_GE(ev.size(), 2u);
    const Event& a = ev[ev.size() - 2];
    const Event& b = ev.back();
    EXPECT_EQ(a.index, 4);
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ(a.samples, b.samples);
    for (const Event& e : ev) EXPECT_TRUE(e.index == 1 || e.index == 4);
}

// A stream that claims data but delivers none: a silent pattern that can
// never match.
class EmptyStream : public CIHarklingStream {
public:
    int GetLength() override { return 176400; }
    int Read(unsigned char*, int, int) override { return 0; }
    int Seek(int) override { return 44; }
};

TEST(Matching, SilentPatternsAndSilentInputNeverMatch)
{
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 0), 1);
    EmptyStream empty;
    ASSERT_EQ(det.AddPattern16bit(&empty, Format(), 0), 1);
    EXPECT_EQ(Access::Pattern(det, 0).m_energy[0], 0.0f);
    ASSERT_EQ(Learn(det, BurstSound(1.5, 9000, 3)), 1);
    det.SetThreshold(0.0f, 0.0f);
    EXPECT_TRUE(Feed(det, std::vector<short>(44100 * 2, 0)).empty());
    for (const Event& e : Feed(det, BurstSound(3.0, 9000, 3))) EXPECT_EQ(e.index, 1);
}

// A pattern kept across a later Init that no longer fits it (a different
// band count, or a history shorter than the pattern) is skipped, never read
// out of range (AddressSanitizer would see that); the pattern learnt under
// the new set-up is found, and the old one again once a third Init fits it.
TEST(Matching, PatternsThatNoLongerFitAreSkipped)
{
    const FILTER_PARAM threeBands[4] = {{FILTER_BANDPASS, 800, 4.0f},
                                        {FILTER_BANDPASS, 2000, 10.0f},
                                        {FILTER_BANDPASS, 1200, 3.0f},
                                        {FILTER_LOWPASS, 50, 1.0f}};
    // Its first band as before: taken for a fit, the old pattern would match there.
    const FILTER_PARAM oneBand[2] = {{FILTER_BANDPASS, 800, 4.0f}, {FILTER_LOWPASS, 50, 1.0f}};
    const std::vector<short> old = BurstSound(3.0, 9000, 61), fresh = Chirp(1.5, 500, 2500, 9000);
    const std::vector<short> input = Concat(
        {NoiseSamples(44100, 1500, 62), old, NoiseSamples(44100, 1500, 63), fresh, NoiseSamples(44100, 1500, 64)});
    struct Row {
        const char* name;
        unsigned char maxSeconds, filterCount;
        const FILTER_PARAM* filters;
    } rows[] = {
        {"three bands", 10, 4, threeBands}, {"one band", 10, 2, oneBand}, {"two-second history", 2, 3, kStandard}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CMotifscan det;
        ASSERT_EQ(det.Init(44100, 544, 1, 10, 3, kStandard, 160, 1), 1);
        ASSERT_EQ(Learn(det, old), 1);
        ASSERT_EQ(det.Init(44100, 544, 1, r.maxSeconds, r.filterCount, r.filters, 160, 1), 1);
        ASSERT_EQ(Learn(det, fresh), 1);
        det.SetThreshold(0.5f, 0.0f);
        std::vector<Event> events = Feed(det, input);
        ASSERT_FALSE(events.empty());
        for (const Event& e : events) EXPECT_EQ(e.index, 1);

        ASSERT_EQ(det.Init(44100, 544, 1, 10, 3, kStandard, 160, 1), 1);
        events = Feed(det, input);
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Event& e) { return e.index == 0; }))
            << "back in the set-up it was learnt under";
    }
}

// The fast paths against the restated detector, which learns its own
// patterns from the same recordings and applies the thresholds by the rule:
// rings and events bit for bit, over random block sizes and both entry
// points, with mixed pattern lengths and steps (so mixed screens and batch
// spans), thresholds where the float screens are active, holds set by
// MarkPosition and thresholds changed mid-stream.
TEST(Matching, FastPathsEqualTheRestatedDetector)
{
    const std::vector<short> input =
        Concat({NoiseSamples(44100, 2000, 111), BurstSound(2.5, 9000, 112), Chirp(2.0, 500, 2500, 8000),
                NoiseSamples(22050, 2000, 113), BurstSound(3.0, 7000, 114), Chirp(1.5, 2200, 600, 9000),
                NoiseSamples(44100, 2000, 115)});
    struct Row {
        const char* name;
        int patterns;
        unsigned short maxPoints;
        int suppress;
        float match, coarse;
        float laterMatch;  // from chunk 40 on; 0 keeps the first
        bool mark;         // MarkPosition on every fifth pattern at chunk 20
        bool narrow;       // 128-bit kernels only
    } rows[] = {{"1 pattern, every frame kept", 1, 0, 0, 0.6f, 0.2f, 0.5f, true, false},
                {"7 patterns, thinned, repeats", 7, 160, 0, 0.3f, 0.05f, 0.0f, false, false},
                {"6 patterns, thinned, suppressed", 6, 160, 1, 0.3f, 0.05f, 0.0f, false, false},
                {"3 patterns, every frame, coarse 0", 3, 0, 0, 0.2f, 0.0f, 0.0f, false, false},
                {"2 patterns, suppressed, marked", 2, 160, 1, 0.7f, 0.2f, 0.6f, true, false},
                {"37 patterns, 40 points", 37, 40, 0, 0.5f, 0.2f, 0.7f, true, false},
                {"101 patterns, suppressed", 101, 160, 1, 0.6f, 0.3f, 0.45f, true, false},
                {"7 patterns, thinned, repeats, 128-bit", 7, 160, 0, 0.3f, 0.05f, 0.0f, false, true},
                {"3 patterns, every frame, suppressed, 128-bit", 3, 0, 1, 0.2f, 0.0f, 0.0f, false, true},
                {"101 patterns, 128-bit", 101, 100, 0, 0.45f, 0.15f, 0.6f, true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const restated::Config config{44100, 544, 1, 3, {kStandard, kStandard + 3}, r.maxPoints, r.suppress};
        CMotifscan det;
        ASSERT_EQ(det.Init(44100, 544, 1, 3, 3, kStandard, r.maxPoints, r.suppress), 1);
        std::vector<restated::Pattern> patterns;
        Noise pick(static_cast<std::uint32_t>(r.patterns + 1000));
        for (int i = 0; i < r.patterns; ++i) {
            // Stretches of the input itself, 1.05 to 2.95 s, so that they recur.
            const size_t len = static_cast<size_t>((1.05 + 1.9 * (pick.Next() % 1000) / 1000.0) * 44100);
            const size_t start = (pick.Next() % (input.size() - len)) / 2 * 2;
            const std::vector<short> stretch(input.begin() + start, input.begin() + start + len);
            ASSERT_EQ(Learn(det, stretch), 1);
            restated::Pattern p;
            ASSERT_TRUE(restated::Learn(config, Pcm16(stretch), Format(), 0, p));
            patterns.push_back(p);
        }
        restated::Reference ref(config, std::move(patterns));
        det.SetThreshold(r.match, r.coarse);
        ref.SetThreshold(r.match, r.coarse);
        if (r.narrow) Access::UseNarrowVectors(det);

        Noise sizes(7);
        std::vector<Event> fast;
        size_t pos = 0;
        for (int chunk = 0; pos < input.size(); ++chunk) {
            if (chunk == 20 && r.mark) {
                for (int i = 0; i < r.patterns; i += 5) {
                    det.MarkPosition(static_cast<unsigned>(i));
                    ref.Mark(static_cast<size_t>(i));
                }
            }
            if (chunk == 40 && r.laterMatch > 0.0f) {
                det.SetThreshold(r.laterMatch, r.coarse);
                ref.SetThreshold(r.laterMatch, r.coarse);
            }
            const size_t n = std::min<size_t>(input.size() - pos, sizes.Next() % 6000);
            FeedPiece(det, input, pos, n, sizes.Next() % 8 == 0, fast);
            for (size_t i = 0; i < n; ++i) ref.Feed(input[pos + i]);
            pos += n;
        }

        ASSERT_GE(ref.events.size(), 2u);
        ExpectSameEvents(fast, ref.events);
        for (int b = 0; b < 2; ++b) {
            const CCircleBuffer& ring = Access::Live(det).GetPatterns()[b];
            const restated::Ring& want = ref.Live().rings[static_cast<size_t>(b)];
            ASSERT_EQ(static_cast<size_t>(ring.GetLength()), want.v.size());
            ASSERT_EQ(ring.GetWritePos(), want.w);
            for (int i = 0; i < ring.GetLength(); ++i)
                ASSERT_TRUE(SameBits(ring.GetData()[i], want.v[static_cast<size_t>(i)]))
                    << "band " << b << " index " << i;
        }
    }
}

// Per-pattern thresholds: each pattern's events at its own threshold are
// exactly its events in a run where every pattern has that threshold (the
// float screens follow each pattern's own threshold), a later SetThreshold
// gives all patterns one threshold again, and the replay rule of the
// header (PassesMatch on the event score) predicts the events of a higher
// threshold from those of a lower one.
TEST(Matching, PatternThresholdsEqualOneThresholdForAll)
{
    const std::vector<short> input =
        Concat({NoiseSamples(44100, 2000, 121), BurstSound(2.5, 9000, 122), Chirp(2.0, 500, 2500, 8000),
                NoiseSamples(22050, 2000, 123), BurstSound(3.0, 7000, 124), Chirp(1.5, 2200, 600, 9000),
                BurstSound(2.5, 9000, 122), NoiseSamples(44100, 2000, 125)});
    const float own[] = {0.45f, 0.9f, 0.6f, 0.75f, 0.5f, 0.35f};
    const int count = 6;
    // shared: the patterns attached from a set learnt apart
    auto run = [&](const std::function<void(CMotifscan&)>& set, int suppress, bool shared = false) {
        CMotifscan det;
        EXPECT_EQ(det.Init(44100, 544, 1, 3, 3, kStandard, 160, suppress), 1);
        CPatternSet patterns;
        EXPECT_EQ(patterns.Init(44100, 544, 1, 3, 3, kStandard, 160), 1);
        Noise pick(4242);
        for (int i = 0; i < count; ++i) {
            const size_t len = static_cast<size_t>((1.2 + 0.25 * i) * 44100);
            const size_t start = (pick.Next() % (input.size() - len)) / 2 * 2;
            MemoryStream stream(Pcm16(std::vector<short>(input.begin() + start, input.begin() + start + len)));
            EXPECT_EQ(
                shared ? patterns.AddPattern16bit(&stream, Format(), 0) : det.AddPattern16bit(&stream, Format(), 0), 1);
        }
        if (shared) { EXPECT_EQ(det.AttachPatterns(patterns), count); }
        set(det);
        std::vector<Event> events;
        for (size_t pos = 0; pos < input.size(); pos += 8192)
            FeedPiece(det, input, pos, std::min<size_t>(8192, input.size() - pos), false, events);
        return events;
    };
    auto of = [](const std::vector<Event>& events, unsigned short index) {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.index == index) out.push_back(e);
        return out;
    };

    auto ownThresholds = [&](CMotifscan& d) {
        d.SetThreshold(0.7f);
        for (int i = 0; i < count; ++i) d.SetPatternThreshold(static_cast<unsigned short>(i), own[i]);
        d.SetPatternThreshold(count, 0.1f);  // not learnt: ignored
    };
    const std::vector<Event> mixed = run(ownThresholds, 1);
    ExpectSameEvents(run(ownThresholds, 1, true), mixed);
    size_t found = 0;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const std::vector<Event> alone = run([&](CMotifscan& d) { d.SetThreshold(own[i]); }, 1);
        const std::vector<Event> mine = of(mixed, static_cast<unsigned short>(i));
        ExpectSameEvents(mine, of(alone, static_cast<unsigned short>(i)));
        found += mine.size();
    }
    EXPECT_GE(found, 4u);

    const std::vector<Event> reset = run(
        [&](CMotifscan& d) {
            for (int i = 0; i < count; ++i) d.SetPatternThreshold(static_cast<unsigned short>(i), own[i]);
            d.SetThreshold(0.5f);
        },
        1);
    ExpectSameEvents(reset, run([](CMotifscan& d) { d.SetThreshold(0.5f); }, 1));

    // Without holds every frame that passes is an event: the events at 0.6
    // are those at 0.4 whose score passes 0.6.
    const std::vector<Event> low = run([](CMotifscan& d) { d.SetThreshold(0.4f); }, 0);
    std::vector<Event> predicted;
    for (const Event& e : low)
        if (CMotifscan::PassesMatch(e.score, CMotifscan::MatchThresholdSq(0.6f))) predicted.push_back(e);
    const std::vector<Event> high = run([](CMotifscan& d) { d.SetThreshold(0.6f); }, 0);
    ASSERT_LT(high.size(), low.size());
    ExpectSameEvents(high, predicted);
}

// Two different sounds hidden in noise are each found in the block that
// ends their occurrence; pure noise yields nothing.
TEST(Matching, FindsSoundsInNoise)
{
    const std::vector<short> bursts = BurstSound(3.0, 9000, 91);
    const std::vector<short> chirp = Chirp(2.5, 400, 2600, 9000);
    CMotifscan det;
    ASSERT_EQ(det.Init(44100, 1), 1);
    ASSERT_EQ(Learn(det, bursts), 1);
    ASSERT_EQ(Learn(det, chirp), 1);
    det.SetThreshold(0.7f);

    std::vector<short> input = NoiseSamples(44100 * 30, 1500, 92);
    const size_t at[2] = {44100 * 7 + 1234, 44100 * 19 + 777};
    const std::vector<short>* sounds[2] = {&bursts, &chirp};
    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i < sounds[k]->size(); ++i)
            input[at[k] + i] =
                static_cast<short>(std::max(-32768, std::min(32767, input[at[k] + i] + (*sounds[k])[i])));

    const std::vector<unsigned char> bytes = Pcm16(input);
    const int block = 8192 * 2;
    std::vector<std::pair<int, size_t>> found;  // pattern, block number
    for (size_t off = 0; off < bytes.size(); off += block) {
        const int n = static_cast<int>(std::min<size_t>(block, bytes.size() - off));
        if (det.Process(bytes.data() + off, n))
            for (const Event& e : TakeEvents(det)) found.push_back({e.index, off / block});
    }
    ASSERT_EQ(found.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(found[k].first, k);
        const size_t endBlock = (at[k] + sounds[k]->size()) / 8192;
        EXPECT_LE(found[k].second, endBlock);
        EXPECT_GE(found[k].second + 1, endBlock);
    }

    CMotifscan quiet;
    ASSERT_EQ(quiet.Init(44100, 1), 1);
    ASSERT_EQ(Learn(quiet, bursts), 1);
    ASSERT_EQ(Learn(quiet, chirp), 1);
    quiet.SetThreshold(0.7f);
    EXPECT_TRUE(Feed(quiet, NoiseSamples(44100 * 30, 1500, 93)).empty());
}

}  // namespace
