/*
 * Designs the mel bank, builds a Hann window prescaled by 1/32768, sizes the buffers and uses
 * PlanFrame to plan a transform from the frameSize-float input buffer into frameSize/2 + 1 complex
 * bins. FrameOf windows one frame into that input and runs the plan. It squares the bins the mel
 * bank uses into per-bin power, folds those into band powers and, for log output, takes ln(power +
 * floor). Frame runs FrameOf on the internal buffer and then slides it by one hop, so Feed's next
 * frame overlaps the last by frameSize - hop samples.
 */
#include "front_end.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace specmatch {

namespace {

// Deleter for m_out: memory from fftwf_malloc is released with fftwf_free, not delete[].
void FreeComplex(fftwf_complex* p) { fftwf_free(p); }

}  // namespace

bool CFrontEnd::Init(const SpecConfig& config) {
    if (!m_mel.Design(config.sampleRate, config.frameSize, config.bands, config.lowHz, config.highHz)) return false;
    m_frameSize = config.frameSize;
    m_logValues = !config.pcen;
    m_hop = config.hop;
    m_window.resize(m_frameSize);
    const double pi = std::acos(-1.0);
    for (std::size_t i = 0; i < m_frameSize; ++i)
        m_window[i] = float((0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(m_frameSize))) / 32768.0);
    // Example: frameSize 512 gives a sine power of 512 * 512 / 16 = 16384; floorDb -60 then gives
    // a floor of 0.016384.
    m_floor = SinePower(config.frameSize) * std::pow(10.0, config.floorDb / 10.0);
    m_samples.assign(m_frameSize, 0.0f);
    m_power.assign(m_frameSize / 2 + 1, 0.0f);
    m_bandPower.assign(config.bands + 1, 0.0f);
    m_values.assign(config.bands, 0.0f);
    m_in = AllocFloats(m_frameSize);
    // A real input of frameSize values has frameSize/2 + 1 distinct complex bins.
    m_out = {static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (m_frameSize / 2 + 1))), FreeComplex};
    if (!m_out) throw std::bad_alloc();
    m_plan = PlanFrame(int(m_frameSize), m_in.get(), m_out.get());
    Reset();
    return true;
}

void CFrontEnd::Reset() { m_filled = 0; }

double CFrontEnd::Frame() {
    const double total = FrameOf(m_samples.data());
    // Keeps the newest frameSize - hop samples at the front. Example: frame 512, hop 128 moves
    // samples 128..511 to 0..383 and sets m_filled to 384, so the next frame completes after 128
    // more samples.
    std::copy(m_samples.begin() + std::ptrdiff_t(m_hop), m_samples.end(), m_samples.begin());
    m_filled = m_frameSize - m_hop;
    return total;
}

double CFrontEnd::FrameOf(const float* __restrict samples) {
    float* __restrict in = m_in.get();
    const float* __restrict window = m_window.data();
    for (std::size_t i = 0; i < m_frameSize; ++i) in[i] = samples[i] * window[i];
    fftwf_execute(m_plan.get());
    // Read as interleaved float pairs: fftwf_complex is float[2], real then imaginary.
    const float* __restrict out = reinterpret_cast<const float*>(m_out.get());
    float* __restrict power = m_power.data();
    // Only bins the mel bank reads are filled; the rest of m_power keeps the zeros from Init.
    for (unsigned k = m_mel.FirstBin(); k < m_mel.EndBin(); ++k)
        power[k] = out[2 * k] * out[2 * k] + out[2 * k + 1] * out[2 * k + 1];
    m_mel.Apply(m_power.data(), m_bandPower.data());
    double total = 0.0;
    for (unsigned b = 0; b < m_mel.Bands(); ++b) total += m_bandPower[b];
    // With PCEN on, m_values is left untouched; callers read BandPowers instead.
    if (m_logValues) {
        const float floor = float(m_floor);
        for (unsigned b = 0; b < m_mel.Bands(); ++b) m_values[b] = std::log(m_bandPower[b] + floor);
    }
    return total;
}

}  // namespace specmatch
