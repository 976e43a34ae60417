#include "transform_size.h"

#include <algorithm>
#include <cstring>

namespace specmatch {

CTransformSize::CTransformSize(unsigned n, unsigned bands)
    : m_n(n),
      m_bands(bands),
      m_history(AllocFloats(std::size_t(n) * bands)),
      m_re(AllocFloats(std::size_t(n / 2 + 1) * bands)),
      m_im(AllocFloats(std::size_t(n / 2 + 1) * bands)),
      m_inverseRe(AllocFloats(n / 2 + 1)),
      m_inverseIm(AllocFloats(n / 2 + 1)),
      m_inverseOut(AllocFloats(n)) {
    m_forward = PlanForward(int(n), int(bands), int(n), m_history.get(), m_re.get(), m_im.get());
    m_inverse = PlanInverse(int(n), m_inverseRe.get(), m_inverseIm.get(), m_inverseOut.get());
}

void CTransformSize::Advance(const float* block, std::size_t stride, unsigned q) {
    for (unsigned b = 0; b < m_bands; ++b) {
        float* row = m_history.get() + std::size_t(b) * m_n;
        std::memmove(row, row + q, sizeof(float) * (m_n - q));
        std::memcpy(row + (m_n - q), block + b * stride, sizeof(float) * q);
    }
    fftwf_execute(m_forward.get());
}

void CTransformSize::Reset() { std::fill_n(m_history.get(), std::size_t(m_n) * m_bands, 0.0f); }

void CTransformSize::TransformPatch(const TemplatePatch& patch, float* re, float* im) {
    FloatBuffer padded = AllocFloats(std::size_t(m_n) * m_bands);
    for (unsigned b = 0; b < m_bands; ++b)
        std::copy_n(patch.values.data() + std::size_t(b) * patch.frames, patch.frames,
                    padded.get() + std::size_t(b) * m_n);
    fftwf_execute_split_dft_r2c(m_forward.get(), padded.get(), re, im);
}

void CTransformSize::Inverse(float* re, float* im, float* out) const {
    fftwf_execute_split_dft_c2r(m_inverse.get(), re, im, out);
}

}  // namespace specmatch
