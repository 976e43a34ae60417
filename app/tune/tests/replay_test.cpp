// A recording search replayed at a threshold equals a search run at that
// threshold: the same events, holds included, with one threshold for all
// samples or one per sample, for every matcher and its own find rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core_test_support.h"
#include "find_arbiter.h"
#include "score_record.h"
#include "sound_search.h"

namespace {

using coretest::Message;

struct Scene {
    coretest::TempDir dir;
    std::string input;
    std::vector<std::string> samples;

    Scene() {
        const testdata::Signal a = coretest::Motif(2.0, 1), b = coretest::Motif(1.5, 2), c = coretest::Motif(3.0, 3);
        testdata::Signal s = testdata::BrownNoise(testdata::SampleCount(40.0, 44100.0), 300.0, 7);
        auto at = [](double seconds) { return testdata::SampleCount(seconds, 44100.0); };
        testdata::MixAt(s, a, at(2.0));
        testdata::MixAt(s, a, at(5.0));  // soon after: the hold decides
        testdata::MixAt(s, b, at(10.0));
        testdata::MixAt(s, c, at(15.0));
        testdata::MixAt(s, a, at(22.0), 0.4);  // faint
        testdata::MixAt(s, b, at(30.0), 0.7);
        testdata::MixAt(s, c, at(31.0), 0.6);  // overlapping
        testdata::MixAt(s, b, at(35.0));
        testdata::MixAt(s, b, at(36.0), 0.8);  // within the first's span: the hold decides
        input = dir.Mono("input.wav", s);
        samples = {dir.Mono("a.wav", a), dir.Mono("b.wav", b), dir.Mono("c.wav", c)};
    }
};

std::vector<SearchEvent> Search(SoundSearchRequest request) {
    coretest::RecordingSink sink;
    {
        CSearchJob search(sink);
        search.Start(request);
        search.Wait();
    }
    std::vector<SearchEvent> events;
    for (const Message& m : sink.OfKind(Message::Event)) events.push_back(m.event);
    const std::vector<Message> done = sink.OfKind(Message::Done);
    EXPECT_EQ(done.size(), 1u);
    if (!done.empty()) { EXPECT_EQ(done[0].done.end, SearchEnd::Finished); }
    std::stable_sort(events.begin(), events.end(), [](const SearchEvent& a, const SearchEvent& b) {
        return a.endSample < b.endSample || (a.endSample == b.endSample && a.patternIndex < b.patternIndex);
    });
    return events;
}

SoundSearchRequest RequestFor(const Scene& scene, SoundMatcherKind matcher) {
    SoundSearchRequest request(scene.input);
    request.samplePaths = scene.samples;
    request.matcher = matcher;
    return request;
}

// Runs `request` as a recording search into `record`.
void Record(SoundSearchRequest request, CScoreRecord& record) {
    request.recorder = &record;
    EXPECT_TRUE(Search(request).empty());  // a recording search posts no events
}

void ExpectSame(const std::vector<SearchEvent>& replayed, const std::vector<SearchEvent>& searched) {
    ASSERT_EQ(replayed.size(), searched.size());
    for (std::size_t i = 0; i < searched.size(); ++i) {
        SCOPED_TRACE(i);
        const SearchEvent &r = replayed[i], &s = searched[i];
        EXPECT_EQ(r.patternIndex, s.patternIndex);
        EXPECT_EQ(r.endSample, s.endSample);
        EXPECT_EQ(r.seconds, s.seconds);
        EXPECT_EQ(std::memcmp(&r.score, &s.score, sizeof r.score), 0) << r.score << " vs " << s.score;
        EXPECT_EQ(r.sampleEntry, s.sampleEntry);
        EXPECT_EQ(r.samplePath, s.samplePath);
        EXPECT_EQ(r.patternSeconds, s.patternSeconds);
        EXPECT_EQ(r.stretch, s.stretch);
        EXPECT_EQ(r.sampleRate, s.sampleRate);
    }
}

class Replay : public ::testing::TestWithParam<SoundMatcherKind> {};

TEST_P(Replay, EqualsSearchesAtEachThreshold) {
    const Scene scene;
    SoundSearchRequest request = RequestFor(scene, GetParam());
    CScoreRecord record(TuneThresholds());
    Record(request, record);
    ASSERT_EQ(record.Patterns().size(), 3u);
    // Kept: only frames that start a find (the landmark matcher hands in
    // finds only, each one kept).
    if (GetParam() != SoundMatcherKind::Landmark) {
        EXPECT_LT(record.KeptFrames(), record.ScoredFrames() / 4);
    }

    std::size_t total = 0;
    for (float t : {0.5f, 0.7f, 0.9f}) {
        SCOPED_TRACE(t);
        request.threshold = t;
        const std::vector<SearchEvent> searched = Search(request);
        ExpectSame(record.Finds(t), searched);
        total += searched.size();
    }
    EXPECT_GE(total, 12u);

    // Each sample at a threshold of its own.
    request.threshold = 0.9f;
    request.sampleThresholds = {0.5f, std::nullopt, 0.7f};
    ExpectSame(record.Finds({0.5f, 0.9f, 0.7f}), Search(request));
    EXPECT_THROW(record.Finds(0.705f), std::invalid_argument);

    // Templates scored on two threads hand in the same scores.
    CScoreRecord threaded(TuneThresholds());
    request.matchThreads = 2;
    Record(request, threaded);
    for (float t : {0.5f, 0.7f, 0.9f}) ExpectSame(threaded.Finds(t), record.Finds(t));
}

// Sample A at its own threshold finds what it finds when every sample has
// A's threshold; the other samples keep the common one. Overlaps are kept:
// arbitration lets the other samples' finds, which their thresholds
// decide, take A's place.
TEST_P(Replay, SampleThresholdEqualsCommonThreshold) {
    const Scene scene;
    SoundSearchRequest mixed = RequestFor(scene, GetParam());
    mixed.keepOverlaps = true;
    mixed.threshold = 0.9f;
    mixed.sampleThresholds = {0.55f, std::nullopt, 0.6f};
    const std::vector<SearchEvent> events = Search(mixed);
    auto of = [](const std::vector<SearchEvent>& all, unsigned short i) {
        std::vector<SearchEvent> some;
        for (const SearchEvent& e : all)
            if (e.patternIndex == i) some.push_back(e);
        return some;
    };
    const float own[] = {0.55f, 0.9f, 0.6f};
    for (unsigned short i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        SoundSearchRequest common = mixed;
        common.sampleThresholds.clear();
        common.threshold = own[i];
        ExpectSame(of(events, i), of(Search(common), i));
    }
    EXPECT_FALSE(of(events, 0).empty());
}

// A frame whose score equals the threshold exactly (as the matcher
// compares them: the envelope matcher the squares) is a find of the
// search, and so of the replay.
TEST_P(Replay, ScoreEqualToTheThresholdIsAFind) {
    const Scene scene;
    SoundSearchRequest request = RequestFor(scene, GetParam());
    CScoreRecord all(TuneThresholds());
    Record(request, all);
    const ReplayRule& rule = all.Rule();

    // The finds at 0.5 whose score is the key of some float t exactly.
    struct Tie {
        unsigned short pattern;
        RecordedFind find;
        float threshold;
    };
    std::vector<Tie> ties;
    for (unsigned short p = 0; p < all.Patterns().size(); ++p)
        for (const RecordedFind& f : all.PatternFinds(p, 0.5f)) {
            float t = rule.shown(f.score);
            for (int k = 0; k < 4; ++k) t = std::nextafter(t, 0.0f);
            for (int k = 0; k < 8 && rule.key(t) != f.score; ++k) t = std::nextafter(t, 2.0f);
            if (rule.key(t) == f.score) ties.push_back({p, f, t});
        }
    ASSERT_FALSE(ties.empty());

    bool tried = false;
    for (const Tie& tie : ties) {
        request.threshold = tie.threshold;
        const std::vector<SearchEvent> searched = Search(request);
        const bool found = std::any_of(searched.begin(), searched.end(), [&](const SearchEvent& e) {
            return e.patternIndex == tie.pattern && e.endSample == tie.find.endSample;
        });
        if (!found) continue;  // an earlier find holds the pattern there at this threshold
        SCOPED_TRACE(tie.threshold);
        CScoreRecord record({tie.threshold});
        Record(request, record);
        ExpectSame(record.Finds(tie.threshold), searched);
        tried = true;
        break;
    }
    EXPECT_TRUE(tried) << "no tied frame is a find: the search does not take a score equal to its threshold";
}

// Two look-alike samples find the same inserts at low thresholds: the
// search keeps the higher-scored of each overlapping pair, and so does the
// replay, at every threshold; with overlaps kept, both again agree.
TEST(ReplaySpectral, ArbitrationAcrossSamplesAsTheSearch) {
    coretest::TempDir dir;
    const testdata::Signal a = coretest::Motif(2.0, 1);
    testdata::Signal alike = a;
    testdata::MixAt(alike, coretest::Motif(2.0, 4), 0, 0.6);
    const testdata::Signal b = coretest::Motif(1.5, 2);
    testdata::Signal s = testdata::BrownNoise(testdata::SampleCount(30.0, 44100.0), 300.0, 8);
    auto at = [](double seconds) { return testdata::SampleCount(seconds, 44100.0); };
    testdata::MixAt(s, a, at(2.0));
    testdata::MixAt(s, alike, at(8.0));
    testdata::MixAt(s, b, at(14.0));
    testdata::MixAt(s, a, at(20.0), 0.5);
    SoundSearchRequest request(dir.Mono("input.wav", s));
    request.samplePaths = {dir.Mono("a.wav", a), dir.Mono("alike.wav", alike), dir.Mono("b.wav", b)};
    request.matcher = SoundMatcherKind::Spectral;
    CScoreRecord arbitrated(TuneThresholds()), kept(TuneThresholds());
    Record(request, arbitrated);
    SoundSearchRequest keeping = request;
    keeping.keepOverlaps = true;
    Record(keeping, kept);

    std::size_t dropped = 0;
    for (float t : {0.3f, 0.5f, 0.7f}) {
        SCOPED_TRACE(t);
        request.threshold = keeping.threshold = t;
        const std::vector<SearchEvent> searched = Search(request), all = Search(keeping);
        ExpectSame(arbitrated.Finds(t), searched);
        ExpectSame(kept.Finds(t), all);
        dropped += all.size() - searched.size();
    }
    EXPECT_GE(dropped, 2u);  // the look-alikes found each other's inserts
}

INSTANTIATE_TEST_SUITE_P(Matchers, Replay,
                         ::testing::Values(SoundMatcherKind::Envelope, SoundMatcherKind::Spectral,
                                           SoundMatcherKind::Landmark),
                         [](const ::testing::TestParamInfo<SoundMatcherKind>& info) {
                             std::string name = MatcherName(info.param);
                             name[0] = char(std::toupper(name[0]));
                             return name;
                         });

TEST(ReplayThresholds, AreTheSlidersAndTheCommandLines) {
    const std::vector<float> t = TuneThresholds();
    ASSERT_EQ(t.size(), 96u);
    for (int steps = 1; steps <= 20; ++steps) {  // the dialog's slider: steps / 20, as float
        SCOPED_TRACE(steps);
        EXPECT_EQ(t[std::size_t(5 * steps - 5)], float(steps / 20.0));
    }
    EXPECT_EQ(t[65], float(std::strtod("0.70", nullptr)));  // as -t reads it
}

}  // namespace

namespace {

// The spectral matcher holds a template for its own length M: a copy
// M - 2 hops after a find is held out, one past M hops after is found,
// also in the input's last frame (no successor to compare with).
TEST(ReplaySpectral, HoldEndsAfterTheTemplatesLength) {
    coretest::TempDir dir;
    const testdata::Signal a = testdata::Chirp(1.5, 500.0, 4000.0, 8000.0, 44100.0);
    auto at = [](double seconds) { return testdata::SampleCount(seconds, 44100.0); };
    testdata::Signal first = testdata::BrownNoise(at(6.0), 300.0, 5);
    testdata::MixAt(first, a, at(2.0));
    SoundSearchRequest request(dir.Mono("first.wav", first));
    request.samplePaths = {dir.Mono("a.wav", a)};
    request.matcher = SoundMatcherKind::Spectral;
    CScoreRecord probe(TuneThresholds());
    Record(request, probe);
    ASSERT_EQ(probe.Patterns().size(), 1u);
    const auto m = std::size_t(probe.Patterns()[0].frames);
    const auto hop = std::size_t(probe.SamplesPerFrame());

    // Each copy peaks a hop after its shift (the frames fall so: 17/32 of
    // a hop past a frame start).
    const auto place = [&](double seconds) { return at(seconds) / hop * hop + hop * 17 / 32; };
    testdata::Signal s = testdata::BrownNoise(at(20.0), 300.0, 6);
    testdata::MixAt(s, a, place(2.0));
    testdata::MixAt(s, a, place(2.0) + (m - 2) * hop);
    testdata::MixAt(s, a, place(10.0));
    // Right after a copy the normalised energies are still raised by it,
    // which moves the next one's peak by a few hops: M hops on, the next
    // copy peaks past the hold whatever its own frame.
    testdata::MixAt(s, a, place(10.0) + (m + 4) * hop);
    request.inputPath = dir.Mono("input.wav", s);
    request.threshold = 0.5f;
    const std::vector<SearchEvent> searched = Search(request);
    ASSERT_EQ(searched.size(), 3u);  // the second copy held out
    EXPECT_GE(searched[2].endSample - searched[1].endSample, m * hop);
    EXPECT_LE(searched[2].endSample - searched[1].endSample, (m + 8) * hop);
    CScoreRecord record({0.5f});
    Record(request, record);
    ExpectSame(record.Finds(0.5f), searched);

    // The input cut short after the last find's frame.
    s.resize(searched[2].endSample + hop / 2);
    request.inputPath = dir.Mono("short.wav", s);
    const std::vector<SearchEvent> cut = Search(request);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[2].endSample, searched[2].endSample);
    CScoreRecord shortRecord({0.5f});
    Record(request, shortRecord);
    ExpectSame(shortRecord.Finds(0.5f), cut);
}

}  // namespace

namespace {

// Where a matcher's hold ends, a row per matcher: each pattern is held
// for its own length plus `extraFrames` after a find (the envelope
// matcher two frames more than its pattern, the spectral matcher its
// template's length), and a copy's find comes `leadFrames` after the copy
// begins (the envelope matcher: the frame its match first passes; the
// spectral matcher: the peak, a hop later). Two pairs of copies: the
// second copy of the first pair would be found one frame before the hold
// ends, that of the second pair just at its end. A replay must keep the
// hold exactly where the search does.
struct HoldCase {
    const char* name;
    SoundMatcherKind matcher;
    int extraFrames;
    int leadFrames;
    // 3: the first pair's second copy held out; 4: found as the hold ends
    // (its match passes over more than one frame).
    std::size_t finds;
};

class ReplayHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(ReplayHold, EndsWhereTheSearchsHoldEnds) {
    const HoldCase& row = GetParam();
    coretest::TempDir dir;
    const testdata::Signal a = row.matcher == SoundMatcherKind::Spectral
                                   ? testdata::Chirp(1.5, 500.0, 4000.0, 8000.0, 44100.0)
                                   : coretest::Motif(1.5, 4);
    auto at = [](double seconds) { return testdata::SampleCount(seconds, 44100.0); };
    testdata::Signal first = testdata::BrownNoise(at(6.0), 300.0, 5);
    testdata::MixAt(first, a, at(2.0));
    SoundSearchRequest request(dir.Mono("first.wav", first));
    request.samplePaths = {dir.Mono("a.wav", a)};
    request.matcher = row.matcher;
    CScoreRecord probe(TuneThresholds());
    Record(request, probe);
    ASSERT_EQ(probe.Patterns().size(), 1u);
    const auto hold = std::size_t(probe.Patterns()[0].frames + row.extraFrames);
    const auto frame = std::size_t(probe.SamplesPerFrame());

    // Copies start 17/32 of a frame past a frame start, so every copy
    // meets the frames alike.
    const auto place = [&](double seconds) { return at(seconds) / frame * frame + frame * 17 / 32; };
    const std::size_t held = hold - 1 - std::size_t(row.leadFrames), found = hold - std::size_t(row.leadFrames);
    testdata::Signal s = testdata::BrownNoise(at(20.0), 300.0, 6);
    testdata::MixAt(s, a, place(2.0));
    testdata::MixAt(s, a, place(2.0) + held * frame);
    testdata::MixAt(s, a, place(10.0));
    testdata::MixAt(s, a, place(10.0) + found * frame);
    request.inputPath = dir.Mono("input.wav", s);
    request.threshold = 0.7f;
    const std::vector<SearchEvent> searched = Search(request);
    ASSERT_EQ(searched.size(), row.finds);
    for (std::size_t i = 1; i < searched.size(); ++i)
        EXPECT_GE(searched[i].endSample - searched[i - 1].endSample, hold * frame) << i;
    // The second pair: its second copy found just as the hold ends.
    EXPECT_EQ(searched[searched.size() - 1].endSample - searched[searched.size() - 2].endSample, hold * frame);
    CScoreRecord record({0.7f});
    Record(request, record);
    ExpectSame(record.Finds(0.7f), searched);

    // The input cut short after the last find's frame.
    s.resize(searched.back().endSample + frame / 2);
    request.inputPath = dir.Mono("short.wav", s);
    const std::vector<SearchEvent> cut = Search(request);
    ASSERT_EQ(cut.size(), searched.size());
    EXPECT_EQ(cut.back().endSample, searched.back().endSample);
    CScoreRecord shortRecord({0.7f});
    Record(request, shortRecord);
    ExpectSame(shortRecord.Finds(0.7f), cut);
}

INSTANTIATE_TEST_SUITE_P(Matchers, ReplayHold,
                         ::testing::Values(HoldCase{"Envelope", SoundMatcherKind::Envelope, 2, 0, 4}),
                         [](const ::testing::TestParamInfo<HoldCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Scores are the thresholds' own keys and are shown as they are.
ReplayRule ScoreIsKeyRule() {
    ReplayRule rule;
    rule.key = [](float t) { return t; };
    rule.passes = [](float score, float key) { return score >= key; };
    rule.shown = [](float score) { return score; };
    return rule;
}

// A record keeps frames only compactly: indices past 32 bits, and a pattern
// whose frames start carrying their own span and stretch midway, come back
// from a replay exactly as handed in.
TEST(ReplayRecord, KeepsWideFramesAndOwnPlacingsAsHandedIn) {
    ReplayRule rule = ScoreIsKeyRule();
    CScoreRecord record({0.5f});
    record.Begin(44100, 1, rule);
    RecordedPattern pattern;
    pattern.hold = 1;
    record.Pattern(pattern);
    const std::uint64_t wide = std::uint64_t(1) << 32;
    record.Score(0, wide - 1, 0.6f, true);
    record.Score(0, wide + 3, 0.7f, true);
    record.Score(0, wide + 4, 0.4f, true);  // below the threshold
    record.Placed(0, 2 * wide + 5, 0.8f, 77, 0.5, 1.01f);
    record.Score(0, 2 * wide + 9, 0.9f, true);

    struct Want {
        std::uint64_t endSample;
        float score;
        std::uint64_t span;
        double seconds;
        float stretch;
    };
    const Want want[] = {{wide - 1, 0.6f, 0, 0.0, 1.0f},
                         {wide + 3, 0.7f, 0, 0.0, 1.0f},
                         {2 * wide + 5, 0.8f, 77, 0.5, 1.01f},
                         {2 * wide + 9, 0.9f, 0, 0.0, 1.0f}};
    const std::vector<RecordedFind> finds = record.PatternFinds(0, 0.5f);
    ASSERT_EQ(finds.size(), std::size(want));
    for (std::size_t i = 0; i < finds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(finds[i].endSample, want[i].endSample);
        EXPECT_EQ(finds[i].score, want[i].score);
        EXPECT_EQ(finds[i].span, want[i].span);
        EXPECT_EQ(finds[i].seconds, want[i].seconds);
        EXPECT_EQ(finds[i].stretch, want[i].stretch);
    }
}

// The arbitration of a replay decides each find as over all finds at once,
// also where overlapping finds of several samples, some with spans of
// their own, lie dense over a long input.
TEST(ReplayRecord, ArbitratesAsOverAllFindsAtOnce) {
    ReplayRule rule = ScoreIsKeyRule();
    rule.arbitrate = true;
    CScoreRecord record({0.2f, 0.6f});
    const std::uint32_t rate = 8000;
    record.Begin(rate, 1, rule);
    for (std::uint64_t span : {rate, rate / 2, 3 * rate}) {
        RecordedPattern pattern;
        pattern.hold = 1;
        pattern.span = span;
        record.Pattern(pattern);
    }
    std::uint32_t state = 12345;
    const auto next = [&state](std::uint32_t range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    for (unsigned short p = 0; p < 3; ++p)
        for (std::uint64_t end = rate / 4 + next(rate); end < 300u * rate; end += 1 + next(rate)) {
            const float score = float(next(1000)) / 1000.0f;
            if (p == 2 && next(2))
                record.Placed(p, end, score, rate / 4 + next(4 * rate), 1.0, 1.0f);
            else
                record.Score(p, end, score, true);
        }

    for (float t : {0.2f, 0.6f}) {
        SCOPED_TRACE(t);
        std::vector<ArbitratedFind> all;
        std::vector<std::vector<RecordedFind>> alone;
        for (unsigned short p = 0; p < 3; ++p) {
            alone.push_back(record.PatternFinds(p, t));
            for (const RecordedFind& f : alone.back()) {
                const std::uint64_t span = f.span ? f.span : record.Patterns()[p].span;
                all.push_back({p, f.endSample > span ? f.endSample - span : 0, f.endSample, f.score});
            }
        }
        const std::vector<bool> keep = ArbitrateFinds(all);
        ASSERT_GT(std::count(keep.begin(), keep.end(), false), 100);
        const std::vector<std::vector<RecordedFind>> searched = record.SearchFinds(std::vector<float>(3, t));
        std::size_t k = 0;
        for (unsigned short p = 0; p < 3; ++p) {
            std::vector<std::uint64_t> want, got;
            for (const RecordedFind& f : alone[p])
                if (keep[k++]) want.push_back(f.endSample);
            for (const RecordedFind& f : searched[p]) got.push_back(f.endSample);
            EXPECT_EQ(got, want) << p;
        }
    }
}

}  // namespace
