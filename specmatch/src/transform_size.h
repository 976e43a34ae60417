#pragma once
// One transform length N of the overlap-save correlation. It keeps the
// newest N live frames of every band (zeros before the stream's start) and,
// after each block, their spectra over time: one forward transform per band
// shared by every template of this length. The bands may be advanced in
// parts on several threads at once, each part with its own plan over its
// own rows.

#include <cstddef>
#include <vector>

#include "fftw_support.h"

namespace specmatch {

// Floats from one band's row of split spectrum values (N/2 + 1) to the
// next, rounded up to 16 bytes (the interleaved rows, twice that, to 32),
// so every row is aligned for vector code.
inline std::size_t SplitRowFloats(unsigned n) { return (std::size_t(n / 2 + 1) + 3) & ~std::size_t(3); }

// `count` interleaved complex values into their real and imaginary parts.
void SplitComplex(const float* in, unsigned count, float* re, float* im);

class CTransformSize {
public:
    CTransformSize(unsigned n, unsigned bands);
    CTransformSize(const CTransformSize&) = delete;
    CTransformSize& operator=(const CTransformSize&) = delete;

    unsigned N() const { return m_n; }
    unsigned Bins() const { return m_n / 2 + 1; }
    std::size_t SplitRow() const { return SplitRowFloats(m_n); }
    std::size_t RowFloats() const { return 2 * SplitRow(); }  // of an interleaved row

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

private:
    unsigned m_n, m_bands;
    FloatBuffer m_history;   // bands rows of N frames, oldest first
    FloatBuffer m_spectra;   // bands rows of RowFloats(), as transformed
    FloatBuffer m_re, m_im;  // the same split, rows of SplitRow()
    void Split(unsigned b0, unsigned b1);
    Plan m_forward;
    std::vector<Plan> m_partPlans;  // of the latest PlanParts (more than one part)
};

}  // namespace specmatch
