#pragma once
// Per-channel energy normalisation of band powers, one frame at a time in
// time order (the smoother carries across frames): see specmatch.h for
// the formula and SpecConfig for its parameters.

#include <vector>

#include "specmatch.h"

namespace specmatch {

class CPcen {
public:
    // `sine`: a full-scale sine's band power, the unit of E.
    void Init(const SpecConfig& config, double sine);
    void Reset() { m_started = false; }
    // B band powers in, B values out (out may be bandPower's storage).
    void Apply(const float* bandPower, float* out);
    // Band `band` over `frames` frames of its powers in `row`, in place;
    // bands may run on different threads. Begun() once all bands of the
    // block have run.
    void Row(unsigned band, float* row, unsigned frames);
    void Begun() { m_started = true; }

private:
    float Step(unsigned band, float power, bool first);

    std::vector<float> m_smooth;    // M per band
    std::vector<float> m_previous;  // per band its values at t - 1 and t - 2 (time smoothing)
    float m_unit = 1.0f, m_floor = 0.0f;
    float m_s = 0.0f, m_alpha = 0.0f, m_delta = 0.0f, m_r = 0.0f, m_deltaR = 0.0f;
    bool m_timeSmooth = false;
    bool m_started = false;
};

}  // namespace specmatch
