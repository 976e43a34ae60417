#include "window_sums.h"

#include <algorithm>
#include <cstddef>

namespace specmatch {

void CWindowSums::Init(unsigned bands, unsigned reach, unsigned block) {
    m_bands = bands;
    m_reach = reach;
    m_block = block;
    // The reach's prefixes, the newest and a block's: rows move once a block.
    m_row = std::size_t(reach) + 1 + block;
    m_sum.assign(m_row * bands, 0.0);
    m_squares.assign(m_row * bands, 0.0);
    m_frames = m_base = 0;
}

void CWindowSums::Reset() { Init(m_bands, m_reach, m_block); }

void CWindowSums::MakeRoom(unsigned q) {
    if (Position(m_frames) + q < m_row) return;
    // Keep the prefixes a window may still start from: the newest reach + 1
    // (early in the stream some of them the zeros before its start).
    const std::size_t from = Position(m_frames) - m_reach, count = m_reach + 1;
    // Counted from the oldest kept prefix on, so the sums stay as small as
    // a row's frames make them and their differences keep their precision
    // however long the stream.
    for (unsigned b = 0; b < m_bands; ++b) {
        double* s = m_sum.data() + b * m_row;
        double* sq = m_squares.data() + b * m_row;
        const double s0 = s[from], sq0 = sq[from];
        for (std::size_t k = 0; k < count; ++k) {
            s[k] = s[from + k] - s0;
            sq[k] = sq[from + k] - sq0;
        }
    }
    m_base += from;
}

void CWindowSums::Push(const float* block, std::size_t stride, unsigned q) {
    MakeRoom(q);
    const std::size_t at = Position(m_frames);
    for (unsigned b = 0; b < m_bands; ++b) {
        const float* values = block + b * stride;
        double* s = m_sum.data() + b * m_row + at;
        double* sq = m_squares.data() + b * m_row + at;
        for (unsigned i = 0; i < q; ++i) {
            const double x = values[i];
            s[i + 1] = s[i] + x;
            sq[i + 1] = sq[i] + x * x;
        }
    }
    m_frames += q;
}

void CWindowSums::AddWindows(unsigned band, std::uint64_t first, unsigned q, unsigned m, double weight,
                             double* __restrict sum, double* __restrict squares, double* __restrict weighted,
                             double* __restrict banded) const {
    const std::size_t hi = Position(first + 1), lo = hi - m;
    const double* s = m_sum.data() + band * m_row;
    const double* sq = m_squares.data() + band * m_row;
    const double inverse = 1.0 / double(m);
    for (unsigned i = 0; i < q; ++i) {
        const double x = s[hi + i] - s[lo + i];
        sum[i] += x;
        squares[i] += sq[hi + i] - sq[lo + i];
        weighted[i] += weight * x;
        banded[i] += x * x * inverse;
    }
}

}  // namespace specmatch
