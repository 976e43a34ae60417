// Learning a batch on several threads: the same samples, index, outcomes
// and reasons as learning each recording in turn on one.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "landmark_test_support.h"
#include "sample_set.h"

namespace {

using namespace lmtest;
using testdata::Signal;

// Bytes with their format, handed either to Add one at a time or to AddAll as a source.
struct Recording {
    std::vector<unsigned char> bytes;
    tWAVEFORMATEX format;
};

// Compares the hash index (offsets and entries) and then each sample model field by field; the
// ASSERT on the counts stops the loop from indexing past the shorter list.
void ExpectSameLearnt(const landmark::Learnt& a, const landmark::Learnt& b) {
    EXPECT_TRUE(a.offsets == b.offsets);
    EXPECT_TRUE(a.entries == b.entries);
    ASSERT_EQ(a.samples.size(), b.samples.size());
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        SCOPED_TRACE(i);
        const landmark::SampleModel &x = *a.samples[i], &y = *b.samples[i];
        EXPECT_EQ(x.spanSamples, y.spanSamples);
        EXPECT_EQ(x.frames, y.frames);
        EXPECT_EQ(x.scale, y.scale);
        EXPECT_TRUE(x.cells == y.cells);
        EXPECT_TRUE(x.tones == y.tones);
    }
}

// Sample `index`'s (hash, entry) pairs, its entries as the first sample's.
std::vector<std::pair<std::uint32_t, std::uint32_t>> PairsOf(const landmark::Learnt& l, unsigned index) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    // Walks each hash's entry range offsets[h] to offsets[h + 1] and keeps only those entries
    // whose lane, divided by kStretches, is the wanted sample.
    for (std::uint32_t h = 0; h + 1 < l.offsets.size(); ++h)
        for (std::uint32_t i = l.offsets[h]; i < l.offsets[h + 1]; ++i)
            if (landmark::EntryLane(l.entries[i]) / landmark::kStretches == index)
                pairs.push_back({h, l.entries[i] - landmark::PackEntry(index, 0, 0)});
    return pairs;
}

// Two batches (the second after a snapshot was taken, so the set stages
// its index again), with refusals among them that shift the later
// samples' places; the sounds differ in length, so the threads finish
// them out of order.
TEST(LearningThreads, LearnAsOneByOne) {
    tWAVEFORMATEX eightBit = Mono();
    eightBit.wBitsPerSample = 8;
    std::vector<Recording> batches[2];
    // Seeds 1 to 6 go to the first batch and 7 to 10 to the second; lengths are 0.4 + 0.3 × (seed
    // mod 4) s, e.g. seed 4 gives 0.4 s and seed 3 gives 1.3 s.
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        std::vector<Recording>& batch = batches[seed > 6];
        batch.push_back({Bytes(Chirps(seed, 0.4 + 0.3 * double(seed % 4))), Mono()});
        // Silence after seed 2 and 8-bit recordings after seeds 4 and 8: three refusals among
        // thirteen recordings, leaving ten to learn.
        if (seed == 2) batch.push_back({Bytes(Signal(std::size_t(kRate), 0.0f)), Mono()});
        if (seed == 4 || seed == 8) batch.push_back({Bytes(Chirps(seed)), eightBit});
    }

    // The reference: each recording added in turn on one thread, keeping every outcome and reason
    // in order.
    landmark::CSampleSet one;
    ASSERT_TRUE(one.Init(LandmarkConfig{}));
    std::vector<std::pair<bool, std::string>> oneOutcomes;
    std::shared_ptr<const landmark::Learnt> oneFirst;
    for (const std::vector<Recording>& batch : batches) {
        for (const Recording& r : batch) {
            std::string why;
            const bool learnt = one.Add(r.bytes.data(), r.bytes.size(), r.format, 0, why);
            oneOutcomes.push_back({learnt, why});
        }
        // Snapshot only after the first batch, so the second batch is learnt after a snapshot
        // exists.
        if (!oneFirst) oneFirst = one.Snapshot();
    }
    ASSERT_EQ(one.Count(), 10u);
    // Each sample's pairs are those it has learnt alone, in its place.
    unsigned index = 0;
    // `index` advances only for learnt recordings, because refusals take no place in the set.
    for (const std::vector<Recording>& batch : batches)
        for (const Recording& r : batch) {
            landmark::CSampleSet alone;
            ASSERT_TRUE(alone.Init(LandmarkConfig{}));
            std::string why;
            if (!alone.Add(r.bytes.data(), r.bytes.size(), r.format, 0, why)) continue;
            // The snapshot is taken again on each pass; each learnt sample's pairs must match
            // those of the same sound learnt alone as sample 0.
            EXPECT_TRUE(PairsOf(*one.Snapshot(), index) == PairsOf(*alone.Snapshot(), 0)) << index;
            ++index;
        }

    // The same batches on one, two and three threads must give the reference's outcomes and index
    // every time.
    for (const unsigned threads : {1u, 2u, 3u}) {
        SCOPED_TRACE(threads);
        landmark::CSampleSet set;
        ASSERT_TRUE(set.Init(LandmarkConfig{}));
        std::vector<std::pair<bool, std::string>> outcomes;
        std::shared_ptr<const landmark::Learnt> first;
        for (const std::vector<Recording>& batch : batches) {
            std::vector<LandmarkSampleSource> sources;
            // The reason is preset to "x", so the outcomes can only equal the reference if AddAll
            // writes each source's reason itself.
            for (const Recording& r : batch) sources.push_back({r.bytes.data(), r.bytes.size(), r.format, 0, 7, {"x"}});
            // AddAll writes each source's outcome and reason back into `sources`, read right
            // after.
            set.AddAll(sources.data(), sources.size(), threads);
            for (const LandmarkSampleSource& s : sources) outcomes.push_back({s.learnt == 1, s.why.text});
            // Taken at the same point as `oneFirst`, after the first batch.
            if (!first) first = set.Snapshot();
        }
        EXPECT_TRUE(outcomes == oneOutcomes);
        ExpectSameLearnt(*first, *oneFirst);
        ExpectSameLearnt(*set.Snapshot(), *one.Snapshot());
    }
}

// The public call counts what it learnt and refuses everything before Init.
TEST(LearningThreads, AddSamplesCountsWhatItLearnt) {
    // The same sound appears twice with silence between it, so a repeat is learnt as a second
    // sample.
    const std::vector<unsigned char> sound = Bytes(Chirps(3)), silence = Bytes(Signal(std::size_t(kRate), 0.0f));
    std::vector<LandmarkSampleSource> sources = {{sound.data(), sound.size(), Mono(), 0, 0, {}},
                                                 {silence.data(), silence.size(), Mono(), 0, 0, {}},
                                                 {sound.data(), sound.size(), Mono(), 0, 0, {}}};
    // Never initialised: nothing is learnt, and every source is told the same reason.
    CLandmarkSet unready;
    EXPECT_EQ(unready.AddSamples(sources.data(), sources.size(), 2), 0);
    for (const LandmarkSampleSource& s : sources) EXPECT_EQ(s.why.text, "the learner is not set up");
    CLandmarkSet set;
    ASSERT_EQ(set.Init(LandmarkConfig{}), 1);
    // Both copies of the sound are learnt and the silence is refused, so the count is 2.
    EXPECT_EQ(set.AddSamples(sources.data(), sources.size(), 2), 2);
    EXPECT_EQ(set.SampleCount(), 2u);
    // The refused source keeps its own reason even though the call as a whole learnt two.
    EXPECT_EQ(sources[1].learnt, 0);
    EXPECT_NE(sources[1].why.text.find("silent"), std::string::npos);
    EXPECT_EQ(sources[2].learnt, 1);
    EXPECT_TRUE(sources[2].why.text.empty());
}

}  // namespace
