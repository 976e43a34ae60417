#pragma once
// Running sums for the live patches' means and variances over a
// template's scored bands (together and band by band): per band the prefix sums of its values and of
// their squares, in double. Each band's row is linear in time, so a
// block's windows are differences of two runs of it (vectorised); when a
// row fills up, its newest part moves to the front.

#include <cstdint>
#include <vector>

namespace specmatch {

class CWindowSums {
public:
    // `reach`: frames a window may span (the longest template); `block`:
    // frames pushed at once at most.
    void Init(unsigned bands, unsigned reach, unsigned block);
    void Reset();
    // The next q frames (q <= block): band b's values at block[b * stride + i].
    void Push(const float* block, std::size_t stride, unsigned q);
    std::uint64_t Frames() const { return m_frames; }

    // Adds band b's sums over the m frames ending at first + i to sum[i]
    // and squares[i], `weight` times that sum to weighted[i] and its
    // square over m to banded[i], i < q (all pushed; m <= reach; windows
    // reaching before the stream's start count the missing frames as
    // zeros). Summed over a template's bands: its patches' spread about
    // their mean and about each band's own.
    void AddWindows(unsigned band, std::uint64_t first, unsigned q, unsigned m, double weight, double* __restrict sum,
                    double* __restrict squares, double* __restrict weighted, double* __restrict banded) const;

private:
    // Row position of prefix k (the sum over the first k frames) is
    // k - m_base + m_reach; positions before prefix 0 hold zeros.
    std::size_t Position(std::uint64_t k) const { return std::size_t(k - m_base) + m_reach; }
    void MakeRoom(unsigned q);

    unsigned m_bands = 0, m_reach = 0, m_block = 0;
    std::size_t m_row = 0;                 // doubles per band row
    std::vector<double> m_sum, m_squares;  // bands rows of m_row
    std::uint64_t m_frames = 0;            // pushed
    std::uint64_t m_base = 0;              // prefix held at position m_reach
};

}  // namespace specmatch
