// Arbitration across samples: the rule on hand-made finds, and the
// streaming arbiter deciding exactly as the rule over all finds at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "find_arbiter.h"

namespace {

struct Case {
    const char* what;
    std::vector<ArbitratedFind> finds;
    std::vector<bool> keep;
};

TEST(FindArbitration, KeepsTheHigherScoredOfOverlappingSamples) {
    const Case cases[] = {
        {"half the shorter: the lower score goes", {{0, 0, 100, 0.8f}, {1, 50, 150, 0.9f}}, {false, true}},
        {"just under half: both stay", {{0, 0, 100, 0.8f}, {1, 51, 151, 0.9f}}, {true, true}},
        {"half of the shorter one, not the longer", {{0, 0, 1000, 0.9f}, {1, 900, 1100, 0.8f}}, {true, false}},
        {"touching ends do not overlap", {{0, 0, 2, 0.9f}, {1, 2, 4, 0.8f}}, {true, true}},
        {"the same sample never", {{3, 0, 100, 0.8f}, {3, 10, 110, 0.9f}}, {true, true}},
        {"equal scores: the earlier learnt sample", {{2, 0, 100, 0.8f}, {1, 0, 100, 0.8f}}, {false, true}},
        // A beats B, B beats C, A and C apart: C goes too, though B went.
        {"local: a dropped find still outranks",
         {{0, 0, 100, 0.9f}, {1, 50, 150, 0.8f}, {2, 100, 200, 0.7f}},
         {true, false, false}},
        {"contained short find", {{0, 0, 1000, 0.7f}, {1, 400, 420, 0.6f}}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ArbitrateFinds(c.finds), c.keep);
    }
}

// Random finds of five patterns, added in order of end in bursts as a
// matcher hands them over, with the settled point trailing: the arbiter
// lets through exactly the finds the rule keeps, in order of end.
TEST(FindArbitration, StreamDecidesAsTheWholeList) {
    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<ArbitratedFind> finds;
        std::uint64_t longest = 0;
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t span = 50 + rng() % 400;
            const std::uint64_t end = span + rng() % 20000;
            // Scores from few values: ties happen.
            finds.push_back({static_cast<unsigned short>(rng() % 5), end - span, end, float(rng() % 8) / 8.0f});
            longest = std::max(longest, span);
        }
        std::sort(finds.begin(), finds.end(), [](const ArbitratedFind& a, const ArbitratedFind& b) {
            return a.end < b.end || (a.end == b.end && a.pattern < b.pattern);
        });
        const std::vector<bool> keep = ArbitrateFinds(finds);
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i < finds.size(); ++i)
            if (keep[i]) expected.push_back(i);
        ASSERT_LT(expected.size(), finds.size());  // something was dropped

        CFindArbiter<std::size_t> arbiter(longest);
        std::vector<std::size_t> got;
        std::uint64_t fed = 0;
        for (std::size_t i = 0; i < finds.size();) {
            fed += 300 + rng() % 1500;  // a block
            for (; i < finds.size() && finds[i].end <= fed; ++i) arbiter.Add(finds[i], i);
            arbiter.Release(fed, got);
        }
        arbiter.ReleaseAll(got);
        EXPECT_FALSE(arbiter.Pending());
        EXPECT_EQ(got, expected);
    }
}

}  // namespace
