#pragma once
// One transform length N of the overlap-save correlation. It keeps the
// newest N live frames of every band (zeros before the stream's start) and,
// after each block, their spectra over time: one forward transform per band
// shared by every template of this length. Templates are transformed with
// the same plan, zero-padded to N. The bands may be advanced in parts on
// several threads at once, each part with its own plan over its own rows.

#include <cstddef>
#include <vector>

#include "fftw_support.h"
#include "template_patch.h"

namespace specmatch {

class CTransformSize {
public:
    CTransformSize(unsigned n, unsigned bands);
    CTransformSize(const CTransformSize&) = delete;
    CTransformSize& operator=(const CTransformSize&) = delete;

    unsigned N() const { return m_n; }
    unsigned Bins() const { return m_n / 2 + 1; }

    // Makes the plans of `parts` band parts (before Advance on them).
    void PlanParts(unsigned parts);
    // Moves the history of part `part` of `parts` (bands b with
    // part * bands / parts <= b < (part + 1) * bands / parts) on by q
    // frames, taking the new frames from block[b * stride + i], i < q, and
    // transforms those bands. One part of one: all bands.
    void Advance(const float* block, std::size_t stride, unsigned q, unsigned part = 0, unsigned parts = 1);
    void Reset();  // history back to zeros

    // Band b's spectrum of the current history (Bins() values each).
    const float* Re(unsigned b) const { return m_re.get() + std::size_t(b) * Bins(); }
    const float* Im(unsigned b) const { return m_im.get() + std::size_t(b) * Bins(); }

    // The patch's band spectra into re/im (bands * Bins() values each).
    // Only before a stream: it leaves the history zeroed.
    void TransformPatch(const TemplatePatch& patch, float* re, float* im);

private:
    unsigned m_n, m_bands;
    FloatBuffer m_history;  // bands rows of N frames, oldest first
    FloatBuffer m_re, m_im;
    Plan m_forward;
    std::vector<Plan> m_partPlans;  // of the latest PlanParts (more than one part)
};

}  // namespace specmatch
