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
    if (bands < 2 || frameSize < 2 || !(lowHz >= 0.0f) || !(highHz > lowHz) ||
        double(highHz) > sampleRate / 2.0)
        return false;
    std::vector<double> edges(bands + 2);
    const double m0 = Mel(lowHz), m1 = Mel(highHz);
    for (unsigned i = 0; i < edges.size(); ++i) edges[i] = Hz(m0 + (m1 - m0) * i / (bands + 1));

    const double binHz = double(sampleRate) / frameSize;
    const unsigned bins = frameSize / 2 + 1;
    m_bands = bands;
    m_firstBin = unsigned(std::ceil(edges.front() / binHz));
    m_endBin = std::min(bins, unsigned(std::floor(edges.back() / binHz)) + 1);
    if (m_endBin <= m_firstBin) return false;
    const std::size_t count = m_endBin - m_firstBin;
    m_rising.assign(count, bands);
    m_falling.assign(count, bands);
    m_riseWeight.assign(count, 0.0f);
    m_fallWeight.assign(count, 0.0f);
    std::vector<double> total(bands + 1, 0.0);
    unsigned segment = 0;  // edges[segment] <= f < edges[segment + 1]
    for (unsigned k = m_firstBin; k < m_endBin; ++k) {
        const double f = k * binHz;
        while (segment + 2 < edges.size() && f >= edges[segment + 1]) ++segment;
        const double rise = (f - edges[segment]) / (edges[segment + 1] - edges[segment]);
        const std::size_t i = k - m_firstBin;
        m_rising[i] = segment;  // `bands` past the top: scratch
        m_riseWeight[i] = float(rise);
        m_falling[i] = segment >= 1 ? segment - 1 : bands;
        m_fallWeight[i] = float(1.0 - rise);
        total[m_rising[i]] += rise;
        total[m_falling[i]] += 1.0 - rise;
    }
    total.pop_back();
    for (double t : total)
        if (!(t > 0.0)) return false;
    return true;
}

void CMelBank::Apply(const float* power, float* bandPower) const {
    for (unsigned b = 0; b <= m_bands; ++b) bandPower[b] = 0.0f;
    for (unsigned k = m_firstBin; k < m_endBin; ++k) {
        const std::size_t i = k - m_firstBin;
        bandPower[m_rising[i]] += m_riseWeight[i] * power[k];
        bandPower[m_falling[i]] += m_fallWeight[i] * power[k];
    }
}

}  // namespace specmatch
