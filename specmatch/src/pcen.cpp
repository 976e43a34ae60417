/*
 * Init turns the decibel settings into linear factors. Step runs one band for one frame: it scales
 * power into units of a full-scale sine plus a floor and updates the band's exponential smoother
 * M. It then returns (E / M^alpha + delta)^r - delta^r, optionally passed through a (1 2 1)/4
 * filter over the last three outputs. Apply steps every band for one frame. Row steps one band
 * across a block, and Begun then marks the stream started.
 */
#include "pcen.h"

#include <cmath>

namespace specmatch {

void CPcen::Init(const SpecConfig& config, double sine) {
    m_smooth.assign(config.bands, 0.0f);
    m_previous.assign(std::size_t(2) * config.bands, 0.0f);
    m_timeSmooth = config.pcenTimeSmooth;
    // Example: gainDb 0 with sine 16384 gives unit 1/16384, so a full-scale sine's band power
    // becomes E = 1 (plus floor).
    m_unit = float(std::pow(10.0, config.pcenGainDb / 10.0) / sine);
    m_floor = float(std::pow(10.0, config.pcenFloorDb / 10.0));
    m_s = config.pcenSmooth;
    m_alpha = config.pcenAlpha;
    m_delta = config.pcenDelta;
    m_r = config.pcenRoot;
    m_deltaR = float(std::pow(double(m_delta), double(m_r)));
    m_started = false;
}

float CPcen::Step(unsigned band, float power, bool first) {
    const float e = power * m_unit + m_floor;
    float& m = m_smooth[band];
    // The first frame seeds M with E, so the smoother does not ramp up from zero.
    m = first ? e : (1.0f - m_s) * m + m_s * e;
    // alpha 1/2 by a square root: a tenth of the work of pow.
    const float x = e / (m_alpha == 0.5f ? std::sqrt(m) : std::pow(m, m_alpha)) + m_delta;
    const float v = (m_r == 0.5f ? std::sqrt(x) : std::pow(x, m_r)) - m_deltaR;
    if (!m_timeSmooth) return v;
    // (1 2 1) / 4 over frames t - 2 .. t; a stream's first frame stands
    // for the two before it.
    float& p1 = m_previous[2 * band];
    float& p2 = m_previous[2 * band + 1];
    if (first) p1 = p2 = v;
    const float smoothed = 0.25f * (v + 2.0f * p1 + p2);
    p2 = p1;
    p1 = v;
    return smoothed;
}

void CPcen::Apply(const float* bandPower, float* out) {
    for (unsigned b = 0; b < m_smooth.size(); ++b) out[b] = Step(b, bandPower[b], !m_started);
    m_started = true;
}

void CPcen::Row(unsigned band, float* row, unsigned frames) {
    // Row never sets m_started, so frame 0 of every band's row is treated as first until Begun
    // runs.
    for (unsigned i = 0; i < frames; ++i) row[i] = Step(band, row[i], !m_started && i == 0);
}

}  // namespace specmatch
