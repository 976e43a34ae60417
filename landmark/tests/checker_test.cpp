// The check's score: a find that stands out from the alignments around it
// keeps its correlation; one whose surroundings score as high (a short
// sound that the background resembles everywhere) is pulled down.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "checker.h"
#include "harkling_testdata/synth.h"

namespace {

using namespace landmark;

constexpr unsigned kTemplateFrames = 12;  // a short sound: the contrast weighs fully
constexpr std::int64_t kAt = 200, kRowCount = 400;

class Rows final : public IMelRows {
public:
    explicit Rows(std::vector<float> cells)
        : m_cells(std::move(cells)), m_lanes(std::size_t(kRowCount) * 2 * kRowLanes) {
        for (std::int64_t f = 0; f < kRowCount; ++f) RowLanes(Row(f), m_lanes.data() + f * 2 * kRowLanes);
    }
    const float* Row(std::int64_t frame) const override { return m_cells.data() + std::size_t(frame) * kMelBands; }
    const float* Lanes(std::int64_t frame) const override {
        return m_lanes.data() + std::size_t(frame) * 2 * kRowLanes;
    }

private:
    std::vector<float> m_cells, m_lanes;
};

SampleModel Template(testdata::Xorshift& rng) {
    SampleModel s;
    s.frames = kTemplateFrames;
    s.spanSamples = kTemplateFrames * kHop;
    s.scale = 1.0f / 64.0f;
    s.cells.resize(std::size_t(kTemplateFrames) * kMelBands);
    for (std::uint8_t& c : s.cells) c = std::uint8_t(rng.Next() % 256);
    return s;
}

// Noise rows with the template's cells, slightly noisy, at each of `at`.
Rows Input(const SampleModel& s, const std::vector<std::int64_t>& at, testdata::Xorshift& rng) {
    std::vector<float> cells(std::size_t(kRowCount) * kMelBands);
    for (float& c : cells) c = float(rng.Uniform() * 4.0);
    for (std::int64_t a : at)
        for (std::size_t i = 0; i < s.cells.size(); ++i)
            cells[std::size_t(a) * kMelBands + i] = s.cells[i] * s.scale + float(rng.Uniform() * 0.4);
    return Rows(std::move(cells));
}

TEST(Checker, AFindScoresByHowFarItStandsOutFromTheAlignmentsAroundIt) {
    const CFrameAnalyser analyser(44100);
    struct Case {
        const char* name;
        std::vector<std::int64_t> copies;  // besides kAt
        float lowest, highest;             // of the contrasted score
    };
    const std::vector<Case> cases = {
        {"alone in noise", {}, 0.9f, 1.0f},
        {"look-alikes 10 and 24 frames either side", {kAt - 24, kAt - 10, kAt + 10, kAt + 24}, 0.0f, 0.15f},
        {"a look-alike beyond the contrast reach", {kAt + kContrastFar + 12}, 0.9f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testdata::Xorshift rng(7);
        const SampleModel sample = Template(rng);
        std::vector<std::int64_t> at = c.copies;
        at.push_back(kAt);
        const Rows rows = Input(sample, at, rng);
        Learnt learnt;
        learnt.samples.push_back(std::make_shared<SampleModel>(sample));
        CTemplateCache templates(analyser);
        templates.Reset(1);
        templates.Want(0, kPlainStretch);
        templates.Ready(learnt, nullptr, 1);
        const PreparedTemplate& p = templates.Get(0, kPlainStretch);
        const Checked k = Check(p, kAt + 3, kAlignReach, rows, 0, kRowCount);
        ASSERT_EQ(k.startFrame, double(kAt));
        EXPECT_GT(k.score, 0.9f);
        const float score = Contrasted(k.score, Background(p, kAt, rows, 0, kRowCount), k.frames, false);
        EXPECT_GE(score, c.lowest);
        EXPECT_LE(score, c.highest);
        EXPECT_LE(score, k.score);
    }
}

// Long templates seldom score high by chance, and their near alignments
// overlap their own sound: the background weighs less the longer they are.
// A slid candidate has only its likeness to go by: its background weighs
// on up to longer templates.
TEST(Checker, TheBackgroundWeighsLessForLongTemplates) {
    struct Case {
        unsigned frames;
        float voted, slid;  // 0.8 over a background of 0.6
    };
    constexpr unsigned kHalfway = (kContrastFull + kContrastNone) / 2;
    for (const Case& c : {Case{1, 0.5f, 0.5f}, Case{kContrastFull, 0.5f, 0.5f}, Case{kHalfway, 0.71f, 0.59f},
                          Case{kContrastNone, 0.8f, 0.65f}, Case{kSlidContrastNone, 0.8f, 0.8f},
                          Case{10 * kSlidContrastNone, 0.8f, 0.8f}}) {
        SCOPED_TRACE(c.frames);
        EXPECT_NEAR(Contrasted(0.8f, 0.6f, c.frames, false), c.voted, 0.01f);
        EXPECT_NEAR(Contrasted(0.8f, 0.6f, c.frames, true), c.slid, 0.01f);
    }
}

}  // namespace
