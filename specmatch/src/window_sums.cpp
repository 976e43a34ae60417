#include "window_sums.h"

#include <algorithm>

namespace specmatch {

void CWindowSums::Init(std::size_t capacity) {
    m_sum.assign(capacity + 2, 0.0);
    m_squares.assign(capacity + 2, 0.0);
    m_frames = 0;
}

void CWindowSums::Reset() { Init(m_sum.size() - 2); }

void CWindowSums::Totals(const float* values, unsigned bands, double& sum, double& squares) {
    double s = 0.0, q = 0.0;
    for (unsigned b = 0; b < bands; ++b) {
        const double x = values[b];
        s += x;
        q += x * x;
    }
    sum = s;
    squares = q;
}

void CWindowSums::Push(const float* values, unsigned bands) {
    double s, q;
    Totals(values, bands, s, q);
    Push(s, q);
}

void CWindowSums::Push(double s, double q) {
    const std::size_t size = m_sum.size();
    const std::size_t from = std::size_t(m_frames % size), to = std::size_t((m_frames + 1) % size);
    m_sum[to] = m_sum[from] + s;
    m_squares[to] = m_squares[from] + q;
    ++m_frames;
}

void CWindowSums::Window(std::uint64_t end, unsigned m, double& sum, double& squares) const {
    const std::size_t size = m_sum.size();
    const std::size_t hi = std::size_t((end + 1) % size), lo = std::size_t((end + 1 - m) % size);
    sum = m_sum[hi] - m_sum[lo];
    squares = m_squares[hi] - m_squares[lo];
}

}  // namespace specmatch
