// The prepared-template cache: what it hands out is what a fresh
// preparation gives, however often it was dropped, and it keeps to its
// budget without dropping what the coming checks want.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "checker.h"
#include "landmark_test_support.h"
#include "sample_set.h"

namespace {

using namespace lmtest;

// Runs the parts one after another, last first, as threads may.
class CBackwards final : public ILandmarkParallel {
public:
    void Run(unsigned parts, void (*work)(void*, unsigned), void* ctx) override {
        for (unsigned p = parts; p-- > 0;) work(ctx, p);
    }
};

bool Same(const landmark::PreparedTemplate& a, const landmark::PreparedTemplate& b) {
    return a.frames == b.frames && a.strongCount == b.strongCount && a.all == b.all && a.strong == b.strong &&
           a.mask == b.mask;
}

TEST(TemplateCache, HandsOutFreshTemplatesWithinItsBudget) {
    landmark::CSampleSet set;
    ASSERT_TRUE(set.Init(LandmarkConfig{}));
    for (std::uint64_t seed : {1, 2, 3}) {
        const std::vector<unsigned char> b = Bytes(Chirps(seed, 1.0 + 0.5 * double(seed)));
        std::string why;
        ASSERT_TRUE(set.Add(b.data(), b.size(), Mono(), 0, why)) << why;
    }
    const std::shared_ptr<const landmark::Learnt> learnt = set.Snapshot();
    const landmark::CFrameAnalyser analyser(44100);
    const unsigned samples = 3;

    // Every template prepared once, one at a time.
    std::vector<landmark::PreparedTemplate> fresh;
    for (unsigned i = 0; i < samples * landmark::kStretches; ++i) {
        landmark::CTemplateCache one(analyser);
        one.Reset(samples);
        one.Want(i / landmark::kStretches, i % landmark::kStretches);
        one.Ready(*learnt, nullptr, 1);
        fresh.push_back(one.Get(i / landmark::kStretches, i % landmark::kStretches));
    }

    // Room for about two: rounds of three wanted keep dropping others.
    const std::size_t budget = 2 * fresh[0].Bytes();
    landmark::CTemplateCache cache(analyser, budget);
    cache.Reset(samples);
    CBackwards parallel;
    testdata::Xorshift rng(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::pair<unsigned, unsigned>> wanted;
        std::size_t wantedBytes = 0;
        for (int k = 0; k < 3; ++k) {
            const unsigned i = unsigned(rng.Next() % (samples * landmark::kStretches));
            wanted.emplace_back(i / landmark::kStretches, i % landmark::kStretches);
            cache.Want(wanted.back().first, wanted.back().second);
            wantedBytes += fresh[i].Bytes();
        }
        cache.Ready(*learnt, round % 2 ? &parallel : nullptr, 2);
        EXPECT_LE(cache.TemplateBytes(), std::max(budget, wantedBytes)) << "round " << round;
        for (const auto& [sample, stretch] : wanted)
            EXPECT_TRUE(Same(cache.Get(sample, stretch), fresh[sample * landmark::kStretches + stretch]))
                << "round " << round << " sample " << sample << " stretch " << stretch;
    }
}

}  // namespace
