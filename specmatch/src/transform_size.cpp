/*
 * Keeps each band's sliding history of N frames and its real-to-complex spectra over time. Advance
 * shifts a band's row left by q frames, appends the new frames and runs either the plan over all
 * bands or one part's plan. It then splits the interleaved output into the real and imaginary rows
 * that Re and Im return. Plans are bound to the arrays made in the constructor. Advance with more
 * than one part needs PlanParts called first with the same number of parts.
 */
#include "transform_size.h"

#include <algorithm>
#include <cstring>

namespace specmatch {

CTransformSize::CTransformSize(unsigned n, unsigned bands)
    : m_n(n), m_bands(bands), m_history(AllocFloats(std::size_t(n) * bands)),
      m_spectra(AllocFloats(RowFloats() * bands)), m_re(AllocFloats(SplitRow() * bands)),
      m_im(AllocFloats(SplitRow() * bands)) {
    // One plan transforms all bands: input rows are n floats apart and output rows RowFloats()
    // apart.
    m_forward = PlanForward(int(n), int(bands), m_history.get(), m_spectra.get(), int(RowFloats()));
}

void CTransformSize::PlanParts(unsigned parts) {
    // Plans are kept when the number of parts is unchanged; one part uses m_forward.
    if (parts <= 1 || m_partPlans.size() == parts) return;
    m_partPlans.clear();
    for (unsigned part = 0; part < parts; ++part) {
        // For example, 10 bands in 3 parts give bands 0..2, 3..5 and 6..9. With more parts than
        // bands, some parts are empty and get an empty Plan, which Advance skips.
        const unsigned b0 = part * m_bands / parts, b1 = (part + 1) * m_bands / parts;
        m_partPlans.push_back(b1 > b0 ? PlanForward(int(m_n), int(b1 - b0), m_history.get() + b0 * std::size_t(m_n),
                                                    m_spectra.get() + b0 * RowFloats(), int(RowFloats()))
                                      : Plan());
    }
}

void CTransformSize::Advance(const float* block, std::size_t stride, unsigned q, unsigned part, unsigned parts) {
    const unsigned b0 = part * m_bands / parts, b1 = (part + 1) * m_bands / parts;
    for (unsigned b = b0; b < b1; ++b) {
        float* row = m_history.get() + std::size_t(b) * m_n;
        // The rows overlap, hence memmove. For example, n = 96 and q = 32 keep the newest 64
        // frames at the front and write the 32 new frames at 64..95.
        std::memmove(row, row + q, sizeof(float) * (m_n - q));
        std::memcpy(row + (m_n - q), block + b * stride, sizeof(float) * q);
    }
    if (parts <= 1)
        fftwf_execute(m_forward.get());
    else if (b1 > b0)
        fftwf_execute(m_partPlans[part].get());
    Split(b0, b1);
}

void SplitComplex(const float* __restrict in, unsigned count, float* __restrict re, float* __restrict im) {
    for (unsigned k = 0; k < count; ++k) {
        re[k] = in[2 * k];
        im[k] = in[2 * k + 1];
    }
}

void CTransformSize::Split(unsigned b0, unsigned b1) {
    for (unsigned b = b0; b < b1; ++b)
        SplitComplex(m_spectra.get() + b * RowFloats(), Bins(), m_re.get() + b * SplitRow(),
                     m_im.get() + b * SplitRow());
}

// Only the history is cleared; the spectra keep their old values until the next Advance.
void CTransformSize::Reset() { std::fill_n(m_history.get(), std::size_t(m_n) * m_bands, 0.0f); }

}  // namespace specmatch
