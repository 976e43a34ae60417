// Which slid positions become candidates: the coarse correlation with the
// template and the share of the sample's held tones the input holds there
// decide together.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "harkling_testdata/synth.h"
#include "slider.h"

namespace {

using namespace landmark;

constexpr unsigned kFrames = 20;
constexpr unsigned kGroup = kMelBands / kPoolBands;  // mel bands a pooled band averages
constexpr std::int64_t kAt = 50, kRowCount = 120;
constexpr std::uint16_t kToneBins[] = {40, 90};

using Pooled = std::vector<float>;  // kFrames * kPoolBands

Pooled Random(testdata::Xorshift& rng) {
    Pooled p(kFrames * kPoolBands);
    for (float& v : p) v = float(rng.Uniform());
    return p;
}

double Pearson(const Pooled& a, const Pooled& b) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sa += a[i], sb += b[i], saa += a[i] * a[i], sbb += b[i] * b[i], sab += a[i] * b[i];
    }
    const double n = double(a.size());
    return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

// The template plus as much of `noise` as brings their correlation to `r`.
Pooled Mixed(const Pooled& shape, const Pooled& noise, double r) {
    auto mix = [&](double k) {
        Pooled m(shape.size());
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = float(shape[i] + k * noise[i]);
        return m;
    };
    double lo = 0.0, hi = 20.0;
    for (int i = 0; i < 60; ++i) {
        const double k = (lo + hi) / 2;
        (Pearson(shape, mix(k)) > r ? lo : hi) = k;
    }
    return mix(lo);
}

struct Row {
    double r;          // correlation of the input span with the template
    unsigned heldFor;  // of the template's frames, those whose tones the input holds
    bool candidate;
};

TEST(Slider, CorrelationAndHeldTonesDecideTogether) {
    testdata::Xorshift rng(5);
    const Pooled shape = Random(rng), noise = Random(rng);
    auto sample = std::make_shared<SampleModel>();
    sample->frames = kFrames;
    sample->spanSamples = kFrames * kHop;
    sample->scale = 1.0f / 255.0f;
    sample->cells.resize(std::size_t(kFrames) * kMelBands);
    sample->tones.assign(std::size_t(kFrames) * kTonesPerFrame, 0);
    for (unsigned j = 0; j < kFrames; ++j) {
        for (unsigned b = 0; b < kMelBands; ++b)
            sample->cells[j * kMelBands + b] = std::uint8_t(std::lround(shape[j * kPoolBands + b / kGroup] * 255.0f));
        sample->tones[j * kTonesPerFrame] = kToneBins[0];
        sample->tones[j * kTonesPerFrame + 1] = kToneBins[1];
    }
    Learnt learnt;  // no hashes: the sample is weak and slides
    learnt.samples.push_back(sample);
    Pooled stored(shape.size());  // the template as its bytes give it
    for (unsigned j = 0; j < kFrames; ++j)
        for (unsigned b = 0; b < kPoolBands; ++b)
            stored[j * kPoolBands + b] = sample->cells[j * kMelBands + b * kGroup] * sample->scale;

    const Row rows[] = {
        {0.9, 12, true},    // clearly like it, 0.6 of the tones
        {0.74, 12, true},   // less like it, the same tones
        {0.85, 8, false},   // 0.4 of the tones: an onset of a like shape
        {0.66, 20, false},  // every tone held, but too unlike
        {0.55, 20, false},  // far too unlike
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "r " << row.r << ", tones of " << row.heldFor << " frames");
        const Pooled span = Mixed(stored, noise, row.r);
        CSlider slider;
        slider.Setup(learnt);
        ASSERT_FALSE(slider.Empty());
        testdata::Xorshift quiet(9);
        std::vector<float> mel(kMelBands);
        for (std::int64_t f = 0; f < kRowCount; ++f) {
            const std::int64_t j = f - kAt;
            const bool inside = j >= 0 && j < std::int64_t(kFrames);
            for (unsigned b = 0; b < kMelBands; ++b)
                mel[b] = inside ? span[std::size_t(j) * kPoolBands + b / kGroup] : 0.3f * float(quiet.Uniform());
            std::uint64_t tones[CSlider::kToneWords] = {};
            if (inside && j < std::int64_t(row.heldFor))
                for (std::uint16_t bin : kToneBins) tones[bin / 64] |= std::uint64_t(1) << (bin % 64);
            slider.Pool(f, mel.data(), tones);
        }
        std::vector<Candidate> out;
        slider.Slide(0, kRowCount, 0, 1, out);
        if (row.candidate) {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0].offset, kAt);
        } else {
            EXPECT_TRUE(out.empty()) << out.size() << " candidates, the first at " << out[0].offset;
        }
    }
}

}  // namespace
