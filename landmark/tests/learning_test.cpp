// Learning: what is refused and why, what a learnt span covers, and that
// matchers keep the samples they attached.

#include <gtest/gtest.h>

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "landmark_test_support.h"
#include "sample_set.h"

namespace {

using namespace lmtest;
using testdata::Signal;

// Each case is refused through the public set: AddSample returns 0, the refusal text contains the
// case's words, and the set still holds no sample.
TEST(LandmarkSet, RefusesWhatItCannotLearnAndSaysWhy) {
    tWAVEFORMATEX eightBit = Mono();
    eightBit.wBitsPerSample = 8;
    // One second of zeros, a 0.05 s tone burst, then another second of zeros: once the quiet ends
    // are left out, only the burst remains, which is below the 0.1 s floor named in the expected
    // words.
    Signal withSilence(std::size_t(kRate), 0.0f);
    testdata::Append(withSilence, testdata::ToneBurst(0.05, 1000.0, 10000.0, kRate, 0.005));
    testdata::Append(withSilence, Signal(std::size_t(kRate), 0.0f));
    struct Case {
        const char* name;
        Signal sound;
        tWAVEFORMATEX format;
        unsigned channel;
        const char* words;
    };
    const std::vector<Case> cases = {
        {"8-bit", Chirps(1), eightBit, 0, "16-bit"},
        {"48 kHz", Chirps(1), testdata::Pcm16Format(1, 48000), 0, "44100 Hz"},
        {"channel 2 of mono", Chirps(1), Mono(), 1, "channel 2"},
        {"digital silence", Signal(std::size_t(kRate), 0.0f), Mono(), 0, "silent"},
        {"0.05 s between silences", withSilence, Mono(), 0, "shorter than 0.1 s"},
        {"41 s", Chirps(7, 41.0), Mono(), 0, "longer than 40 s"},
    };
    // A fresh set for every case, so a refusal can only be judged on its own and no earlier case
    // can leave a sample behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLandmarkSet set;
        ASSERT_EQ(set.Init(LandmarkConfig{}), 1);
        const std::vector<unsigned char> b = Bytes(c.sound);
        LandmarkRefusal why;
        EXPECT_EQ(set.AddSample(b.data(), b.size(), c.format, c.channel, &why), 0);
        EXPECT_NE(why.text.find(c.words), std::string::npos) << why.text;
        EXPECT_EQ(set.SampleCount(), 0u);
    }
}

// Each configuration is the default with exactly one field pushed out of range; both the learner
// and the matcher must refuse it in Init.
TEST(LandmarkSet, RefusesConfigurationsOutOfRange) {
    // Copies the defaults and applies one change, so every entry of `bad` differs from a valid
    // configuration in a single field.
    auto with = [](auto change) {
        LandmarkConfig c;
        change(c);
        return c;
    };
    const std::vector<LandmarkConfig> bad = {
        with([](LandmarkConfig& c) { c.sampleRate = 7999; }), with([](LandmarkConfig& c) { c.peaksPerFrame = 0; }),
        with([](LandmarkConfig& c) { c.fanOut = 33; }),       with([](LandmarkConfig& c) { c.inputFanOut = 0; }),
        with([](LandmarkConfig& c) { c.minVotes = 1; }),      with([](LandmarkConfig& c) { c.minZ = 0.0f; }),
    };
    for (const LandmarkConfig& c : bad) {
        CLandmarkSet set;
        EXPECT_EQ(set.Init(c), 0);
        CLandmarkMatch m;
        EXPECT_EQ(m.Init(c), 0);
    }
}

// The quiet ends go: the span is the sound's own length, to the frame
// (a hop either side).
TEST(LandmarkSet, SpanLeavesOutQuietEnds) {
    // The 1.2 s sound is padded with 0.7 s of zeros before and 0.9 s after; only the sound itself
    // should count toward the span, within 2048 samples.
    const Signal sound = Chirps(2, 1.2);
    Signal padded(std::size_t(0.7 * kRate), 0.0f);
    testdata::Append(padded, sound);
    testdata::Append(padded, Signal(std::size_t(0.9 * kRate), 0.0f));
    CLandmarkSet set;
    Learn(set, {padded});
    EXPECT_NEAR(double(set.SampleSpanSamples(0)), double(sound.size()), 2.0 * 1024);
    // Only one sample was learnt, so asking for index 1 gives 0 rather than a span.
    EXPECT_EQ(set.SampleSpanSamples(1), 0u);
}

// A matcher keeps what it attached; learning more reaches only matchers
// that attach again.
TEST(LandmarkSet, MatchersKeepWhatTheyAttached) {
    CLandmarkSet set;
    Learn(set, {Chirps(1)});
    // Taken before the matcher attaches, so the sum below shows that later learning adds hashes
    // without dropping any of the first sample's.
    const std::size_t oneHashes = set.HashCount();
    CLandmarkMatch first;
    ASSERT_EQ(first.Init(LandmarkConfig{}), 1);
    ASSERT_EQ(first.AttachSamples(set), 1);
    const std::vector<unsigned char> b = Bytes(Chirps(2));
    // Learnt after `first` attached; `first` must go on seeing only the one sample it took.
    ASSERT_EQ(set.AddSample(b.data(), b.size(), Mono(), 0), 1);
    // Learning again after an attach keeps every hash of the first sample.
    CLandmarkSet alone;
    Learn(alone, {Chirps(2)});
    // The set's count is the first sample's hashes plus exactly as many as the second sample gives
    // when learnt alone.
    EXPECT_EQ(set.HashCount(), oneHashes + alone.HashCount());
    EXPECT_EQ(first.SampleCount(), 1u);
    CLandmarkMatch second;
    ASSERT_EQ(second.Init(LandmarkConfig{}), 1);
    EXPECT_EQ(second.AttachSamples(set), 2);

    // The second sample, inserted, is found by the matcher that has it only.
    Signal in = testdata::BrownNoise(std::size_t(8 * kRate), 2000.0, 5);
    testdata::MixAt(in, Chirps(2), std::size_t(3 * kRate), 0.5);
    const std::vector<unsigned char> input = Bytes(in);
    ASSERT_EQ(first.SetWaveParam(Mono()), 1);
    ASSERT_EQ(second.SetWaveParam(Mono()), 1);
    // `first` knows only Chirps(1), so the inserted Chirps(2) gives it nothing, while `second`
    // reports it once as index 1.
    EXPECT_TRUE(Feed(first, input).empty());
    const std::vector<LandmarkFind> found = Feed(second, input);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].index, 1);
}

// A hash that more than 256 entries share casts no vote: learnt 300 times
// over, a sound's hashes give no voter and raise no candidate; learnt once
// they do, and it is found.
TEST(LandmarkMatch, CrowdedHashesDoNotVote) {
    Signal in = testdata::BrownNoise(std::size_t(6 * kRate), 2000.0, 5);
    testdata::MixAt(in, Chirps(1), std::size_t(2 * kRate), 0.5);
    const std::vector<unsigned char> input = Bytes(in);
    const std::vector<unsigned char> sound = Bytes(Chirps(1));
    // One copy stays under the 256-entry limit; 300 copies of the same sound put every one of its
    // hashes over it.
    for (const std::size_t copies : {std::size_t(1), std::size_t(300)}) {
        SCOPED_TRACE(copies);
        landmark::CSampleSet learnt;
        ASSERT_TRUE(learnt.Init(LandmarkConfig{}));
        for (std::size_t i = 0; i < copies; ++i) {
            std::string why;
            ASSERT_TRUE(learnt.Add(sound.data(), sound.size(), Mono(), 0, why)) << why;
        }
        const std::shared_ptr<const landmark::Learnt> l = learnt.Snapshot();
        std::size_t voters = 0;
        // `offsets` holds one more element than there are hashes, so h stops one short of its
        // size; every hash's voter range is summed.
        for (std::uint32_t h = 0; h + 1 < l->offsets.size(); ++h) {
            const landmark::Learnt::Range r = l->Voters(h);
            voters += r.end - r.begin;
        }
        if (copies == 1)
            EXPECT_GT(voters, 0u);
        else
            EXPECT_EQ(voters, 0u);

        CLandmarkSet set;
        // The same sounds learnt through the public set, so the matcher sees exactly the index
        // checked above.
        Learn(set, std::vector<Signal>(copies, Chirps(1)));
        CLandmarkMatch m;
        ASSERT_EQ(m.Init(LandmarkConfig{}), 1);
        ASSERT_EQ(m.AttachSamples(set), int(copies));
        ASSERT_EQ(m.SetWaveParam(Mono()), 1);
        const std::vector<LandmarkFind> found = Feed(m, input);
        EXPECT_EQ(found.size(), copies == 1 ? 1u : 0u);
        // With no voters nothing reaches the vote minimum, so not even a candidate is raised, let
        // alone a find.
        if (copies > 1) { EXPECT_EQ(m.CandidateCount(), 0u); }
    }
}

// With no sample attached, Process and Flush each return 0 and no find is left behind.
TEST(LandmarkMatch, WithoutSamplesFindsNothing) {
    CLandmarkMatch m;
    ASSERT_EQ(m.Init(LandmarkConfig{}), 1);
    const std::vector<unsigned char> input = Bytes(Chirps(1));
    EXPECT_EQ(m.Process(input.data(), input.size()), 0);
    EXPECT_EQ(m.Flush(), 0);
    EXPECT_EQ(m.GetFindCount(), 0u);
}

}  // namespace
