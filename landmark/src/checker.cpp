#include "checker.h"

#include <algorithm>
#include <cmath>

namespace landmark {

CChecker::CChecker(const CFrameAnalyser& analyser) {
    for (unsigned s = 0; s < kStretches; ++s) {
        // Played slower by the stretch, the input's band b holds what the
        // sample had at the stretch times its frequency.
        m_bandSource[s].resize(kMelBands);
        for (unsigned b = 0; b < kMelBands; ++b) {
            const float at = analyser.BandAt(analyser.BandCentre(b) * kStretch[s]);
            const unsigned low = std::min(unsigned(at), kMelBands - 2);
            m_bandSource[s][b] = {low, at - float(low)};
        }
    }
}

void CChecker::Forget() {
    for (Prepared& p : m_kept) p.sample = nullptr;
}

std::size_t CChecker::Bytes() const {
    std::size_t n = m_scratch.capacity() * 4;
    for (const Prepared& p : m_kept) n += (p.all.capacity() + p.strong.capacity() + p.mask.capacity()) * 4;
    return n;
}

const CChecker::Prepared& CChecker::Prepare(const SampleModel& sample, unsigned stretch) {
    Prepared* slot = &m_kept[0];
    for (Prepared& p : m_kept) {
        if (p.sample == &sample && p.stretch == stretch) {
            p.used = ++m_uses;
            return p;
        }
        if (p.used < slot->used) slot = &p;
    }
    Prepared& p = *slot;
    p.sample = &sample;
    p.stretch = stretch;
    p.used = ++m_uses;
    const float s = kStretch[stretch];
    const unsigned frames = std::max(1u, unsigned(std::lround(sample.frames * double(s))));
    p.frames = frames;
    p.all.resize(std::size_t(frames) * kMelBands);
    const std::vector<BandSource>& source = m_bandSource[stretch];
    for (unsigned j = 0; j < frames; ++j) {
        const double u = std::min(double(j) / s, double(sample.frames - 1));
        const unsigned j0 = unsigned(u), j1 = std::min(j0 + 1, sample.frames - 1);
        const float wt = float(u - j0);
        const std::uint8_t* r0 = sample.cells.data() + std::size_t(j0) * kMelBands;
        const std::uint8_t* r1 = sample.cells.data() + std::size_t(j1) * kMelBands;
        float* out = p.all.data() + std::size_t(j) * kMelBands;
        for (unsigned b = 0; b < kMelBands; ++b) {
            const BandSource& bs = source[b];
            const float a = (1.0f - bs.weight) * r0[bs.low] + bs.weight * r0[bs.low + 1];
            const float c = (1.0f - bs.weight) * r1[bs.low] + bs.weight * r1[bs.low + 1];
            out[b] = ((1.0f - wt) * a + wt * c) * sample.scale;
        }
    }
    // Strong cells: the upper half of the template's values.
    m_scratch = p.all;
    const std::size_t n = m_scratch.size();
    std::nth_element(m_scratch.begin(), m_scratch.begin() + std::ptrdiff_t(n / 2), m_scratch.end());
    const float median = m_scratch[n / 2];
    p.mask.resize(n);
    p.strong.resize(n);
    double sum = 0.0, strongSum = 0.0, strongCount = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        p.mask[i] = p.all[i] > median ? 1.0f : 0.0f;
        sum += p.all[i];
        strongSum += p.mask[i] * p.all[i];
        strongCount += p.mask[i];
    }
    const double mean = sum / n, strongMean = strongCount > 0 ? strongSum / strongCount : 0.0;
    double norm = 0.0, strongNorm = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        p.strong[i] = float(p.mask[i] * (p.all[i] - strongMean));
        p.all[i] = float(p.all[i] - mean);
        norm += double(p.all[i]) * p.all[i];
        strongNorm += double(p.strong[i]) * p.strong[i];
    }
    const float a = norm > 0 ? float(1.0 / std::sqrt(norm)) : 0.0f;
    const float b = strongNorm > 0 ? float(1.0 / std::sqrt(strongNorm)) : 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        p.all[i] *= a;
        p.strong[i] *= b;
    }
    p.strongCount = strongCount;
    return p;
}

float CChecker::Score(const Prepared& p, const IMelRows& rows, std::int64_t start, bool half) {
    // Sums in kLanes independent lanes, so the band loop vectorises; the
    // lanes are added in one fixed order.
    constexpr unsigned kLanes = 8;
    static_assert(kMelBands % kLanes == 0, "bands fill whole lanes");
    double sx = 0, sxx = 0, sxt = 0, mx = 0, mxx = 0, mxt = 0;
    alignas(32) float x[kMelBands];
    for (unsigned j = 0; j < p.frames; ++j) {
        const float* r0 = rows.Row(start + j);
        const float* xs = r0;
        if (half) {
            const float* r1 = rows.Row(start + j + 1);
            for (unsigned b = 0; b < kMelBands; ++b) x[b] = 0.5f * (r0[b] + r1[b]);
            xs = x;
        }
        const float* t = p.all.data() + std::size_t(j) * kMelBands;
        const float* ts = p.strong.data() + std::size_t(j) * kMelBands;
        const float* m = p.mask.data() + std::size_t(j) * kMelBands;
        float a[kLanes] = {}, aa[kLanes] = {}, at[kLanes] = {}, b[kLanes] = {}, bb[kLanes] = {}, bt[kLanes] = {};
        for (unsigned k = 0; k < kMelBands; k += kLanes)
            for (unsigned l = 0; l < kLanes; ++l) {
                const float v = xs[k + l];
                a[l] += v;
                aa[l] += v * v;
                at[l] += v * t[k + l];
                const float y = m[k + l] * v;
                b[l] += y;
                bb[l] += y * v;
                bt[l] += v * ts[k + l];
            }
        for (unsigned l = 0; l < kLanes; ++l) {
            sx += a[l], sxx += aa[l], sxt += at[l];
            mx += b[l], mxx += bb[l], mxt += bt[l];
        }
    }
    const double n = double(p.frames) * kMelBands;
    const double varAll = sxx - sx * sx / n;
    const double varStrong = p.strongCount > 0 ? mxx - mx * mx / p.strongCount : 0.0;
    const double rAll = varAll > 1e-12 ? sxt / std::sqrt(varAll) : 0.0;
    const double rStrong = varStrong > 1e-12 ? mxt / std::sqrt(varStrong) : 0.0;
    return float(0.5 * (std::max(0.0, rAll) + std::max(0.0, rStrong)));
}

Checked CChecker::Check(const SampleModel& sample, unsigned stretch, std::int64_t offset, int reach,
                        const IMelRows& rows, std::int64_t first, std::int64_t end) {
    const Prepared& p = Prepare(sample, stretch);
    Checked best;
    best.frames = p.frames;
    bool any = false;
    std::int64_t bestStart = 0;
    for (std::int64_t d = -reach; d <= reach; ++d) {
        const std::int64_t start = offset + d;
        if (start < first || start + p.frames > end) continue;
        const float r = Score(p, rows, start, false);
        if (!any || r > best.score) {
            best.score = r;
            bestStart = start;
            any = true;
        }
    }
    if (!any) return best;
    best.startFrame = double(bestStart);
    // Half a frame either side.
    for (std::int64_t start : {bestStart - 1, bestStart}) {
        if (start < first || start + p.frames + 1 > end) continue;
        const float r = Score(p, rows, start, true);
        if (r > best.score) {
            best.score = r;
            best.startFrame = start + 0.5;
        }
    }
    return best;
}

float CChecker::Background(const SampleModel& sample, unsigned stretch, std::int64_t start, const IMelRows& rows,
                           std::int64_t first, std::int64_t end) {
    const Prepared& p = Prepare(sample, stretch);
    float most = 0.0f;
    for (int d = kContrastNear; d <= kContrastFar; d += kContrastStep)
        for (const std::int64_t at : {start - d, start + d})
            if (at >= first && at + p.frames <= end) most = std::max(most, Score(p, rows, at, false));
    return most;
}

float CChecker::ContrastWeight(unsigned frames) {
    if (frames <= kContrastFull) return 1.0f;
    if (frames >= kContrastNone) return 0.0f;
    return float(kContrastNone - frames) / float(kContrastNone - kContrastFull);
}

float CChecker::Contrasted(float score, float background, unsigned frames) {
    const double b = double(ContrastWeight(frames)) * background;
    if (b >= 1.0) return 0.0f;
    return float(std::max(0.0, (score - b) / (1.0 - b)));
}

}  // namespace landmark
