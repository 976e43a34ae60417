#include "transform_size.h"

#include <algorithm>
#include <cstring>

namespace specmatch {

CTransformSize::CTransformSize(unsigned n, unsigned bands)
    : m_n(n),
      m_bands(bands),
      m_history(AllocFloats(std::size_t(n) * bands)),
      m_re(AllocFloats(std::size_t(n / 2 + 1) * bands)),
      m_im(AllocFloats(std::size_t(n / 2 + 1) * bands)) {
    m_forward = PlanForward(int(n), int(bands), int(n), m_history.get(), m_re.get(), m_im.get());
}

void CTransformSize::PlanParts(unsigned parts) {
    if (parts <= 1 || m_partPlans.size() == parts) return;
    m_partPlans.clear();
    const std::size_t bins = Bins();
    for (unsigned part = 0; part < parts; ++part) {
        const unsigned b0 = part * m_bands / parts, b1 = (part + 1) * m_bands / parts;
        m_partPlans.push_back(b1 > b0 ? PlanForward(int(m_n), int(b1 - b0), int(m_n), m_history.get() + b0 * std::size_t(m_n),
                                                    m_re.get() + b0 * bins, m_im.get() + b0 * bins)
                                      : Plan());
    }
}

void CTransformSize::Advance(const float* block, std::size_t stride, unsigned q, unsigned part, unsigned parts) {
    const unsigned b0 = part * m_bands / parts, b1 = (part + 1) * m_bands / parts;
    for (unsigned b = b0; b < b1; ++b) {
        float* row = m_history.get() + std::size_t(b) * m_n;
        std::memmove(row, row + q, sizeof(float) * (m_n - q));
        std::memcpy(row + (m_n - q), block + b * stride, sizeof(float) * q);
    }
    if (parts <= 1)
        fftwf_execute(m_forward.get());
    else if (b1 > b0)
        fftwf_execute(m_partPlans[part].get());
}

void CTransformSize::Reset() { std::fill_n(m_history.get(), std::size_t(m_n) * m_bands, 0.0f); }

void CTransformSize::TransformPatch(const TemplatePatch& patch, float* re, float* im) {
    // Through the plan's own arrays: the history holds nothing of a stream
    // yet (templates are learnt before it starts) and is zeroed again.
    const std::size_t bins = Bins();
    for (unsigned b = 0; b < m_bands; ++b)
        std::copy_n(patch.values.data() + std::size_t(b) * patch.frames, patch.frames,
                    m_history.get() + std::size_t(b) * m_n);
    fftwf_execute(m_forward.get());
    std::copy_n(m_re.get(), bins * m_bands, re);
    std::copy_n(m_im.get(), bins * m_bands, im);
    Reset();
}

}  // namespace specmatch
