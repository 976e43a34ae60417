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

void CChecker::Stretch(const SampleModel& sample, unsigned stretch) {
    const float s = kStretch[stretch];
    const unsigned frames = std::max(1u, unsigned(std::lround(sample.frames * double(s))));
    m_frames = frames;
    m_all.resize(std::size_t(frames) * kMelBands);
    const std::vector<BandSource>& source = m_bandSource[stretch];
    for (unsigned j = 0; j < frames; ++j) {
        const double u = std::min(double(j) / s, double(sample.frames - 1));
        const unsigned j0 = unsigned(u), j1 = std::min(j0 + 1, sample.frames - 1);
        const float wt = float(u - j0);
        const std::uint8_t* r0 = sample.cells.data() + std::size_t(j0) * kMelBands;
        const std::uint8_t* r1 = sample.cells.data() + std::size_t(j1) * kMelBands;
        float* out = m_all.data() + std::size_t(j) * kMelBands;
        for (unsigned b = 0; b < kMelBands; ++b) {
            const BandSource& bs = source[b];
            const float a = (1.0f - bs.weight) * r0[bs.low] + bs.weight * r0[bs.low + 1];
            const float c = (1.0f - bs.weight) * r1[bs.low] + bs.weight * r1[bs.low + 1];
            out[b] = ((1.0f - wt) * a + wt * c) * sample.scale;
        }
    }
    // Strong cells: the upper half of the template's values.
    m_scratch = m_all;
    const std::size_t n = m_scratch.size();
    std::nth_element(m_scratch.begin(), m_scratch.begin() + std::ptrdiff_t(n / 2), m_scratch.end());
    const float median = m_scratch[n / 2];
    m_mask.resize(n);
    m_strong.resize(n);
    double sum = 0.0, strongSum = 0.0, strongCount = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        m_mask[i] = m_all[i] > median ? 1.0f : 0.0f;
        sum += m_all[i];
        strongSum += m_mask[i] * m_all[i];
        strongCount += m_mask[i];
    }
    const double mean = sum / n, strongMean = strongCount > 0 ? strongSum / strongCount : 0.0;
    double norm = 0.0, strongNorm = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        m_strong[i] = float(m_mask[i] * (m_all[i] - strongMean));
        m_all[i] = float(m_all[i] - mean);
        norm += double(m_all[i]) * m_all[i];
        strongNorm += double(m_strong[i]) * m_strong[i];
    }
    const float a = norm > 0 ? float(1.0 / std::sqrt(norm)) : 0.0f;
    const float b = strongNorm > 0 ? float(1.0 / std::sqrt(strongNorm)) : 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        m_all[i] *= a;
        m_strong[i] *= b;
    }
    m_strongCount = strongCount;
}

float CChecker::Score(const IMelRows& rows, std::int64_t start, bool half) const {
    double sx = 0, sxx = 0, sxt = 0, mx = 0, mxx = 0, mxt = 0;
    float x[kMelBands];
    for (unsigned j = 0; j < m_frames; ++j) {
        const float* r0 = rows.Row(start + j);
        if (half) {
            const float* r1 = rows.Row(start + j + 1);
            for (unsigned b = 0; b < kMelBands; ++b) x[b] = 0.5f * (r0[b] + r1[b]);
        } else {
            std::copy(r0, r0 + kMelBands, x);
        }
        const float* t = m_all.data() + std::size_t(j) * kMelBands;
        const float* ts = m_strong.data() + std::size_t(j) * kMelBands;
        const float* m = m_mask.data() + std::size_t(j) * kMelBands;
        float a = 0, aa = 0, at = 0, b = 0, bb = 0, bt = 0;
        for (unsigned k = 0; k < kMelBands; ++k) {
            a += x[k];
            aa += x[k] * x[k];
            at += x[k] * t[k];
            const float y = m[k] * x[k];
            b += y;
            bb += y * x[k];
            bt += x[k] * ts[k];
        }
        sx += a, sxx += aa, sxt += at, mx += b, mxx += bb, mxt += bt;
    }
    const double n = double(m_frames) * kMelBands;
    const double varAll = sxx - sx * sx / n;
    const double varStrong = m_strongCount > 0 ? mxx - mx * mx / m_strongCount : 0.0;
    const double rAll = varAll > 1e-12 ? sxt / std::sqrt(varAll) : 0.0;
    const double rStrong = varStrong > 1e-12 ? mxt / std::sqrt(varStrong) : 0.0;
    return float(0.5 * (std::max(0.0, rAll) + std::max(0.0, rStrong)));
}

Checked CChecker::Check(const SampleModel& sample, unsigned stretch, std::int64_t offset, int reach,
                        const IMelRows& rows, std::int64_t first, std::int64_t end) {
    Stretch(sample, stretch);
    Checked best;
    best.frames = m_frames;
    bool any = false;
    std::int64_t bestStart = 0;
    for (std::int64_t d = -reach; d <= reach; ++d) {
        const std::int64_t start = offset + d;
        if (start < first || start + m_frames > end) continue;
        const float r = Score(rows, start, false);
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
        if (start < first || start + m_frames + 1 > end) continue;
        const float r = Score(rows, start, true);
        if (r > best.score) {
            best.score = r;
            best.startFrame = start + 0.5;
        }
    }
    return best;
}

}  // namespace landmark
