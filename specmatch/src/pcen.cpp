#include "pcen.h"

#include <cmath>

namespace specmatch {

void CPcen::Init(const SpecConfig& config, double sine) {
    m_smooth.assign(config.bands, 0.0f);
    m_unit = float(std::pow(10.0, config.pcenGainDb / 10.0) / sine);
    m_floor = float(std::pow(10.0, config.pcenFloorDb / 10.0));
    m_s = config.pcenSmooth;
    m_alpha = config.pcenAlpha;
    m_delta = config.pcenDelta;
    m_r = config.pcenRoot;
    m_deltaR = float(std::pow(double(m_delta), double(m_r)));
    m_started = false;
}

void CPcen::Apply(const float* bandPower, float* out) {
    const std::size_t bands = m_smooth.size();
    float* m = m_smooth.data();
    for (std::size_t b = 0; b < bands; ++b) {
        const float e = bandPower[b] * m_unit + m_floor;
        m[b] = m_started ? (1.0f - m_s) * m[b] + m_s * e : e;
        const float x = e / std::pow(m[b], m_alpha) + m_delta;
        out[b] = (m_r == 0.5f ? std::sqrt(x) : std::pow(x, m_r)) - m_deltaR;
    }
    m_started = true;
}

}  // namespace specmatch
