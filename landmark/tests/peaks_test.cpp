// Held-tone bins: a bin that tops its neighbours and stands far enough
// above their mean, with fewer neighbours at the row's ends. Peaks: a bin
// that tops its neighbourhood over the frames around it too.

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
        {"a louder one at reach below", -60.0f, {{10, 10.0f}, {7, 12.0f}}, {7}},
        {"a louder one at reach above", -60.0f, {{10, 10.0f}, {13, 12.0f}}, {13}},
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

// A frame's peak must top its whole neighbourhood: every row within
// reach, the frame's own and those before and after it.
struct Rival {
    int row;  // -1: none
    int bin;
    float above;
};

std::vector<Peak> Decided(int rows, int centre, const Rival& r) {
    const std::size_t n = std::size_t(rows);
    std::vector<std::vector<float>> db(n, std::vector<float>(kBins, -60.0f));
    std::vector<std::vector<float>> max(n, std::vector<float>(kBins));
    db[std::size_t(centre)][10] += 12.0f;
    if (r.row >= 0) db[std::size_t(r.row)][std::size_t(r.bin)] += r.above;
    std::vector<const float*> dbRows, maxRows;
    for (int i = 0; i < rows; ++i) {
        CPeakPicker::Neighbourhoods(db[std::size_t(i)].data(), kBins, max[std::size_t(i)].data());
        dbRows.push_back(db[std::size_t(i)].data());
        maxRows.push_back(max[std::size_t(i)].data());
    }
    DecideScratch scratch;
    std::vector<Peak> out;
    DecideFrame(dbRows.data(), maxRows.data(), rows, centre, kBins, 5, kFloor, 7, scratch, out);
    return out;
}

TEST(DecideFrame, APeakTopsEveryRowOfItsNeighbourhood) {
    struct {
        const char* what;
        int rows, centre;
        Rival rival;
        bool peak;
    } const cases[] = {
        {"alone", 7, 3, {-1, 0, 0.0f}, true},
        {"louder in the first row", 7, 3, {0, 10, 14.0f}, false},
        {"louder in the second row", 7, 3, {1, 12, 14.0f}, false},
        {"louder in the row after", 7, 3, {4, 8, 14.0f}, false},
        {"louder in the last row", 7, 3, {6, 13, 14.0f}, false},
        {"louder in its own row, out of reach", 7, 3, {3, 14, 14.0f}, true},
        {"the stream's first frame: louder in the last row", 4, 0, {3, 10, 14.0f}, false},
        {"six rows: louder in the last", 6, 2, {5, 9, 14.0f}, false},
        {"five rows: louder in the second", 5, 2, {1, 11, 14.0f}, false},
        {"a stream of two frames: louder in the other", 2, 0, {1, 10, 14.0f}, false},
        {"a stream of two frames: quieter in the other", 2, 0, {1, 10, 4.0f}, true},
    };
    for (const auto& c : cases) {
        const std::vector<Peak> out = Decided(c.rows, c.centre, c.rival);
        const bool peak = !out.empty() && out[0].bin == 11 && out[0].frame == 7;
        EXPECT_EQ(peak, c.peak) << c.what;
    }
}

// An anchor pairs with the first fanOut peaks of later frames within
// reach, in (frame, bin) order.
TEST(PairAnchor, PairsWithTheFirstPeaksWithinReach) {
    struct {
        const char* what;
        std::vector<Peak> after;  // the peaks after the anchor (frame 10, bin 100)
        unsigned fanOut;
        std::vector<std::uint32_t> hashes;
    } const cases[] = {
        {"one frame later", {{11, 120}}, 3, {HashOf(100, 20, 1)}},
        {"its own frame: none", {{10, 101}, {10, 150}}, 3, {}},
        {"the reach's edges",
         {{11, 100 - kPairBins}, {11, 100 + kPairBins}, {10 + kPairFrames, 100}},
         3,
         {HashOf(100, -kPairBins, 1), HashOf(100, kPairBins, 1), HashOf(100, 0, kPairFrames)}},
        {"past the edges", {{11, 100 - kPairBins - 1}, {11, 100 + kPairBins + 1}, {11 + kPairFrames, 100}}, 3, {}},
        {"the first fanOut",
         {{10, 105}, {11, 90}, {11, 300}, {12, 101}, {13, 102}},
         2,
         {HashOf(100, -10, 1), HashOf(100, 1, 2)}},
    };
    for (const auto& c : cases) {
        std::vector<Peak> peaks{{10, 100}};
        peaks.insert(peaks.end(), c.after.begin(), c.after.end());
        std::vector<std::uint32_t> hashes;
        PairAnchor(peaks.data(), peaks.data() + peaks.size(), c.fanOut, [&](std::uint32_t hash, std::int64_t t) {
            EXPECT_EQ(t, 10) << c.what;
            hashes.push_back(hash);
        });
        EXPECT_EQ(hashes, c.hashes) << c.what;
    }
    // Anchors at bin 512 and above make no pairs.
    const Peak high[] = {{10, 512}, {11, 500}};
    unsigned made = 0;
    PairAnchor(high, high + 2, 3, [&](std::uint32_t, std::int64_t) { ++made; });
    EXPECT_EQ(made, 0u);
}

}  // namespace
