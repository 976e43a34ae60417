#pragma once
// The feature front-end: 16-bit samples in, one frame of log band values
// every `hop` samples out (Hann window, transform, mel bands, ln(p + floor)).
// State carries across calls, so frames do not depend on how the samples
// are cut into calls. FrameOf computes one frame from samples the caller
// keeps (the live path cuts a block's frames from its own buffer, on
// several front-ends at once); both ways give the same values.

#include <cstddef>
#include <vector>

#include "fftw_support.h"
#include "mel_bank.h"
#include "specmatch.h"

namespace specmatch {

class CFrontEnd {
public:
    // False for a configuration the bands cannot be laid out for.
    bool Init(const SpecConfig& config);
    void Reset();  // forget buffered samples

    unsigned Bands() const { return m_mel.Bands(); }
    double Floor() const { return m_floor; }
    // A full-scale sine's band power: through the Hann window it peaks at
    // |X| = frameSize / 4.
    static double SinePower(unsigned frameSize) { return double(frameSize) * frameSize / 16.0; }

    // Feeds `count` samples read every `stride` bytes from little-endian
    // `data`; for each completed frame calls onFrame(const float* values,
    // double power): the B log band values and the summed band power.
    template <class OnFrame>
    void Feed(const unsigned char* data, std::size_t count, std::size_t stride, OnFrame&& onFrame) {
        while (count > 0) {
            const std::size_t room = m_frameSize - m_filled;
            const std::size_t n = count < room ? count : room;
            float* dst = m_samples.data() + m_filled;
            for (std::size_t i = 0; i < n; ++i, data += stride)
                dst[i] = float(short(unsigned(data[0]) | (unsigned(data[1]) << 8)));
            m_filled += n;
            count -= n;
            if (m_filled == m_frameSize) {
                const double power = Frame();
                onFrame(m_values.data(), power);
            }
        }
    }

    // The frame of samples[0 .. frameSize) (16-bit values as floats); the
    // band values (log bands only) and powers stay readable in Values()
    // and BandPowers() until the next frame.
    double FrameOf(const float* samples);
    const float* Values() const { return m_values.data(); }
    const float* BandPowers() const { return m_bandPower.data(); }  // of the same frame

private:
    double Frame();  // transforms the full buffer, keeps frameSize - hop samples

    std::size_t m_frameSize = 0, m_hop = 0, m_filled = 0;
    double m_floor = 0.0;
    bool m_logValues = true;  // else only band powers (normalised elsewhere)
    CMelBank m_mel;
    std::vector<float> m_window;   // Hann, scaled by 1/32768
    std::vector<float> m_samples;  // frameSize newest samples, oldest first
    std::vector<float> m_power;    // per bin
    std::vector<float> m_bandPower;
    std::vector<float> m_values;
    FloatBuffer m_in;
    std::unique_ptr<fftwf_complex[], void (*)(fftwf_complex*)> m_out{nullptr, nullptr};
    Plan m_plan;
};

}  // namespace specmatch
