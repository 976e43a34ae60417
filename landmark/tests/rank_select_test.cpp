// Selecting one rank by the floats' digits gives what nth_element gives,
// whatever the values share: signs, exponents, long runs of equal ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "harkling_testdata/synth.h"
#include "rank_select.h"

namespace {

std::vector<float> Values(int kind, std::size_t n, testdata::Xorshift& rng) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float u = float(rng.Next() % 1000003) / 1000003.0f;
        switch (kind) {
        case 0: v[i] = u; break;                                                            // one binade mostly
        case 1: v[i] = float(rng.Next() % 256) * 0.0371f; break;                            // quantised, many equal
        case 2: v[i] = (u - 0.5f) * std::ldexp(1.0f, int(rng.Next() % 40) - 20); break;     // both signs, wide
        case 3: v[i] = (rng.Next() % 3 == 0) ? -0.0f : (rng.Next() % 2 ? 0.0f : u); break;  // zeros of both signs
        default: v[i] = 2.5f; break;                                                        // all equal
        }
    }
    return v;
}

TEST(RankSelect, GivesWhatNthElementGives) {
    testdata::Xorshift rng(11);
    std::vector<std::uint32_t> keys;
    for (int kind = 0; kind < 5; ++kind)
        for (std::size_t n :
             {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(96), std::size_t(4097), std::size_t(82560)}) {
            const std::vector<float> v = Values(kind, n, rng);
            for (std::size_t rank : {std::size_t(0), n / 2, n - 1}) {
                std::vector<float> sorted = v;
                std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(rank), sorted.end());
                EXPECT_EQ(landmark::ValueOfRank(v, rank, keys), sorted[rank])
                    << "kind " << kind << " n " << n << " rank " << rank;
            }
        }
}

}  // namespace
