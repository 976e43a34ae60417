// Held-tone bins: a bin that tops its neighbours and stands far enough
// above their mean, with fewer neighbours at the row's ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "peaks.h"
#include "slider.h"

namespace {

using namespace landmark;

constexpr unsigned kBins = 20;
constexpr float kFloor = -124.0f;

struct Spike {
    unsigned bin;
    float above;  // dB over the row
};

struct Case {
    const char* what;
    float rowDb;
    std::vector<Spike> spikes;
    std::vector<unsigned> held;  // bins (0 ..) flagged
};

std::vector<unsigned> Held(const Case& c) {
    std::vector<float> db(kBins, c.rowDb), max(kBins);
    for (const Spike& s : c.spikes) db[s.bin] += s.above;
    CPeakPicker::Neighbourhoods(db.data(), kBins, max.data());
    unsigned char flags[kMaxBins];
    ToneFlags(db.data(), max.data(), kBins, kFloor, flags);
    std::vector<unsigned> held;
    for (unsigned k = 0; k < kBins; ++k)
        if (flags[k]) held.push_back(k);
    return held;
}

TEST(ToneFlags, FlagsBinsThatStandOutOfTheirNeighbourhood) {
    // Inside, a spike h over a flat row stands 6/7 h over the mean of 7
    // bins; at an end, 3/4 h over 4.
    const Case cases[] = {
        {"inside", -60.0f, {{10, 10.0f}}, {10}},
        {"first bin", -60.0f, {{0, 10.0f}}, {0}},
        {"last bin", -60.0f, {{kBins - 1, 10.0f}}, {kBins - 1}},
        {"6.4 dB over the mean inside", -60.0f, {{10, 7.5f}}, {10}},
        {"5.6 dB over the mean at an end", -60.0f, {{0, 7.5f}, {kBins - 1, 7.5f}}, {}},
        {"5.6 dB over the mean inside", -60.0f, {{10, 6.5f}}, {}},
        {"a louder one within reach", -60.0f, {{10, 10.0f}, {12, 12.0f}}, {12}},
        {"two out of each other's reach", -60.0f, {{5, 10.0f}, {9, 10.0f}}, {5, 9}},
        {"under the floor", -140.0f, {{10, 12.0f}}, {}},
        {"a flat row", -60.0f, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Held(c), c.held) << c.what;
}

TEST(ToneFlags, TheSliderMasksTheirBinsCountedFromOne) {
    std::vector<float> db(kBins, -60.0f), max(kBins);
    db[10] += 10.0f;
    CPeakPicker::Neighbourhoods(db.data(), kBins, max.data());
    std::uint64_t mask[CSlider::kToneWords];
    CSlider::ToneMask(db.data(), max.data(), kBins, mask);
    EXPECT_EQ(mask[0], std::uint64_t(1) << 11);
    for (unsigned w = 1; w < CSlider::kToneWords; ++w) EXPECT_EQ(mask[w], 0u);
}

}  // namespace
