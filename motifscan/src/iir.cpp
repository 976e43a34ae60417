// Biquad design (cookbook formulas with float rounding at fixed points) and
// the direct-form-I step.
#include <cmath>

#include "filter_bank.h"
#include "motifscan.h"

void CIIR::Design(unsigned char nType, unsigned int nFreq, unsigned int sampleRate, float fQ)
{
    m_type = nType;
    m_freq = nFreq;
    m_q = fQ;

    // Every intermediate is rounded to float where the coefficients of
    // record were: keep these casts, the results must match bit for bit.
    const double twoPi = 6.2831855f;
    const float w = static_cast<float>(twoPi * nFreq / static_cast<double>(sampleRate));
    const float cw = static_cast<float>(std::cos(static_cast<double>(w)));
    const float sw = static_cast<float>(std::sin(static_cast<double>(w)));
    const float alpha = static_cast<float>(sw / (2.0 * fQ));
    const float a0 = static_cast<float>(1.0 + alpha);

    switch (nType) {
    case FILTER_LOWPASS:
        m_b1 = static_cast<float>((1.0 - cw) / a0);
        m_b0 = m_b2 = static_cast<float>(m_b1 * 0.5);
        break;
    case FILTER_HIGHPASS:
        m_b1 = static_cast<float>(-(1.0 + cw) / a0);
        m_b0 = m_b2 = static_cast<float>(-m_b1 * 0.5);
        break;
    case FILTER_BANDPASS:
        m_b0 = static_cast<float>(alpha / a0);
        m_b1 = 0.0f;
        m_b2 = -m_b0;
        break;
    default:
        m_b0 = 1.0f;
        m_b1 = m_b2 = m_a1 = m_a2 = 0.0f;
        return;
    }
    m_a1 = static_cast<float>(-2.0 * cw / a0);
    m_a2 = static_cast<float>((1.0 - alpha) / a0);
}

float CIIR::Filter(float x)
{
    // Five terms left to right in double, rounded to float once.
    double acc = static_cast<double>(m_b0) * x;
    acc += static_cast<double>(m_b1) * m_x1;
    acc += static_cast<double>(m_b2) * m_x2;
    acc -= static_cast<double>(m_a1) * m_y1;
    acc -= static_cast<double>(m_a2) * m_y2;
    const float y = static_cast<float>(acc);
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
}

unsigned int EnvelopeCutoff(unsigned int freq, int framePeriodUs)
{
    // Above half the frame rate the smoother would alias: fall back to a
    // quarter of the frame rate.
    const unsigned int period = static_cast<unsigned int>(framePeriodUs);
    return freq > 500000u / period ? 250000u / period : freq;
}

void DesignFilterBank(CIIR* bandFilters, CIIR* envelopeFilters, unsigned char bandCount, const FILTER_PARAM* filters,
                      unsigned int sampleRate, int framePeriodUs)
{
    const FILTER_PARAM& env = filters[bandCount];
    const unsigned int cutoff = EnvelopeCutoff(env.nFreq, framePeriodUs);
    for (int b = bandCount - 1; b >= 0; --b) {
        bandFilters[b].Design(filters[b].nType, filters[b].nFreq, sampleRate, filters[b].fQ);
        envelopeFilters[b].Design(FILTER_LOWPASS, cutoff, sampleRate, env.fQ);
    }
}

bool ConfigurationUsable(unsigned int sampleRate, int framePeriodUs, unsigned char filterCount,
                         const FILTER_PARAM* filters)
{
    return sampleRate != 0 && framePeriodUs > 0 && static_cast<unsigned int>(framePeriodUs) >= 1000000u / sampleRate &&
           filterCount >= 2 && filters;
}

const FILTER_PARAM kStandardFilters[kStandardFilterCount] = {
    {FILTER_BANDPASS, 800, 4.0f},
    {FILTER_BANDPASS, 2000, 10.0f},
    {FILTER_LOWPASS, 50, 1.0f},
};
