/*
 * Design spaces bands + 2 edges evenly on the mel scale between lowHz and highHz and converts them
 * back to Hz. For each triangular band it records the first bin, the bin count and an offset into
 * one shared weights array. Because each band covers a contiguous run of bins, Apply can do one
 * dot product per band using those three values. Design returns false on a bad range, an empty bin
 * span, or a band that gets no positive weight.
 */
#include "mel_bank.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace specmatch {

namespace {

double Mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double Hz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

}  // namespace

bool CMelBank::Design(unsigned sampleRate, unsigned frameSize, unsigned bands, float lowHz, float highHz) {
    if (bands < 2 || frameSize < 2 || !(lowHz >= 0.0f) || !(highHz > lowHz) || double(highHz) > sampleRate / 2.0)
        return false;
    std::vector<double> edges(bands + 2);
    const double m0 = Mel(lowHz), m1 = Mel(highHz);
    // Example: bands = 2 gives 4 edges, at 0, 1/3, 2/3 and all of the mel span.
    for (unsigned i = 0; i < edges.size(); ++i) edges[i] = Hz(m0 + (m1 - m0) * i / (bands + 1));

    // Example: 16000 Hz over 512 samples is 31.25 Hz per bin.
    const double binHz = double(sampleRate) / frameSize;
    const unsigned bins = frameSize / 2 + 1;
    m_bands = bands;
    m_firstBin = unsigned(std::ceil(edges.front() / binHz));
    // End is one past the last bin at or below the top edge, clamped to the bin count. Example:
    // 8000 Hz at 31.25 Hz gives floor(256) + 1 = 257, which equals 512/2 + 1.
    m_endBin = std::min(bins, unsigned(std::floor(edges.back() / binHz)) + 1);
    if (m_endBin <= m_firstBin) return false;
    m_first.assign(bands, 0);
    m_count.assign(bands, 0);
    m_offset.assign(bands, 0);
    m_weights.clear();
    for (unsigned band = 0; band < bands; ++band) {
        const double lo = edges[band], mid = edges[band + 1], hi = edges[band + 2];
        m_offset[band] = unsigned(m_weights.size());
        double total = 0.0;
        for (unsigned k = m_firstBin; k < m_endBin; ++k) {
            const double f = k * binHz;
            // The interval is half-open: a bin exactly on lo is kept with weight 0, and a bin on
            // hi is dropped.
            if (f < lo || f >= hi) continue;
            const double w = f < mid ? (f - lo) / (mid - lo) : (hi - f) / (hi - mid);
            if (m_count[band] == 0) m_first[band] = k;
            m_weights.push_back(float(w));
            ++m_count[band];
            total += w;
        }
        // Catches a band whose only bins sit on its lower edge, and NaN totals, since !(x > 0) is
        // true for NaN.
        if (!(total > 0.0)) return false;
    }
    return true;
}

void CMelBank::Apply(const float* power, float* bandPower) const {
    for (unsigned b = 0; b < m_bands; ++b) {
        const float* p = power + m_first[b];
        const float* w = m_weights.data() + m_offset[b];
        float sum = 0.0f;
        for (unsigned i = 0; i < m_count[b]; ++i) sum += w[i] * p[i];
        bandPower[b] = sum;
    }
}

}  // namespace specmatch
