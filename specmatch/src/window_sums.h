#pragma once
// Running sums for the live patches' means and variances: per frame the
// sum and the sum of squares of its band values, kept as prefix sums in
// double over a ring long enough for the longest template plus a block.

#include <cstdint>
#include <vector>

namespace specmatch {

class CWindowSums {
public:
    void Init(std::size_t capacity);  // frames that must stay reachable
    void Reset();
    void Push(const float* values, unsigned bands);  // the next frame
    void Push(double sum, double squares);           // the next frame's totals
    // A frame's sum and sum of squares, as Push(values, bands) adds them.
    static void Totals(const float* values, unsigned bands, double& sum, double& squares);
    std::uint64_t Frames() const { return m_frames; }

    // Sum and sum of squares over frames end - m + 1 .. end (all pushed,
    // end - m + 1 >= 0, and within the capacity of the newest).
    void Window(std::uint64_t end, unsigned m, double& sum, double& squares) const;

private:
    // m_sum[n % size] = sum over the first n frames.
    std::vector<double> m_sum, m_squares;
    std::uint64_t m_frames = 0;
};

}  // namespace specmatch
