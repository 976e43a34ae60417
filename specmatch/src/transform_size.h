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
    // Floats from one band's spectrum to the next: Bins() complex values
    // rounded up to 32 bytes, so every row is aligned for vector code.
    std::size_t RowFloats() const { return (std::size_t(Bins()) * 2 + 7) & ~std::size_t(7); }
    std::size_t SplitRow() const { return RowFloats() / 2; }  // floats of a split row

    // Makes the plans of `parts` band parts (before Advance on them).
    void PlanParts(unsigned parts);
    // Moves the history of part `part` of `parts` (bands b with
    // part * bands / parts <= b < (part + 1) * bands / parts) on by q
    // frames, taking the new frames from block[b * stride + i], i < q, and
    // transforms those bands. One part of one: all bands.
    void Advance(const float* block, std::size_t stride, unsigned q, unsigned part = 0, unsigned parts = 1);
    void Reset();  // history back to zeros

    // Band b's spectrum of the current history (Bins() values each), split
    // into real and imaginary parts for the per-template products.
    const float* Re(unsigned b) const { return m_re.get() + b * SplitRow(); }
    const float* Im(unsigned b) const { return m_im.get() + b * SplitRow(); }

    // The patch's band spectra into re/im (bands rows of SplitRow()).
    // Only before a stream: it leaves the history zeroed.
    void TransformPatch(const TemplatePatch& patch, float* re, float* im);

private:
    unsigned m_n, m_bands;
    FloatBuffer m_history;  // bands rows of N frames, oldest first
    FloatBuffer m_spectra;  // bands rows of RowFloats(), as transformed
    FloatBuffer m_re, m_im;  // the same split, rows of SplitRow()
    void Split(unsigned b0, unsigned b1);
    Plan m_forward;
    std::vector<Plan> m_partPlans;  // of the latest PlanParts (more than one part)
};

}  // namespace specmatch
