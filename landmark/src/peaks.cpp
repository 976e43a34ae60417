/*
 * Finds spectral peaks. A bin of a frame is kept when it equals the maximum of its 7×7
 * neighbourhood (±`kPeakReach` frames and bins), stands above a floor, and lies `kProminenceDb`
 * above the neighbourhood's mean. `CPeakPicker` keeps the last `kRows` frames' dB rows and per-row
 * bin maxima in rings indexed by frame mod `kRows`. `Push` stores a row and decides the frame
 * `kPeakReach` behind it; `Finish` decides the rest with windows cut at the end. `DecideFrame`
 * takes each bin's maximum down the rows' maxima to get the two-dimensional maximum. `ToneFlags`
 * applies the same test within one row only.
 */
#include "peaks.h"

#include <algorithm>

#include "quad.h"

namespace landmark {

CPeakPicker::CPeakPicker(unsigned bins, unsigned perFrame)
    : m_bins(bins), m_perFrame(perFrame), m_db(kRows * bins), m_max(kRows * bins) {}

// The rings are not cleared: `Decide` reads only frames from `m_first` to `m_pushed - 1`, all
// written since this reset.
void CPeakPicker::Reset(float floorDb, std::int64_t firstFrame) {
    m_floorDb = floorDb;
    m_first = m_pushed = m_decided = firstFrame;
}

namespace {

// The whole-row passes, run InLanes.

// Bins kPeakReach .. n - kPeakReach - 1 by doubling: the maxima of 2, 4
// (two 2s) and 7 (two 4s that share a bin) bins from k.
__attribute__((always_inline)) inline void InsideMaxima(const float* __restrict d, int n, float* __restrict mx) {
    static_assert(kPeakReach == 3, "7 bins: 4 + 4 - 1");
    float two[kMaxBins], four[kMaxBins];
    // `two[k]` covers `d[k..k+1]`, `four[k]` covers `d[k..k+3]`, and `mx[k]` joins `four[k-3]` and
    // `four[k]`. For k = 3 that is `d[0..3]` and `d[3..6]`, i.e. `d[0..6]`. The stack arrays need
    // n ≤ `kMaxBins`.
    for (int k = 0; k + 1 < n; ++k) two[k] = std::max(d[k], d[k + 1]);
    for (int k = 0; k + 3 < n; ++k) four[k] = std::max(two[k], two[k + 2]);
    for (int k = kPeakReach; k < n - kPeakReach; ++k) mx[k] = std::max(four[k - kPeakReach], four[k]);
}

// Bins kPeakReach .. n - kPeakReach - 1, without branches.
__attribute__((always_inline)) inline void InsideTones(const float* __restrict db, const float* __restrict max, int n,
                                                       float floorDb, unsigned char* __restrict held) {
    constexpr float kWidth = float(2 * kPeakReach + 1);
    for (int k = kPeakReach; k < n - kPeakReach; ++k) {
        float sum = 0.0f;
        for (int j = -kPeakReach; j <= kPeakReach; ++j) sum += db[k + j];
        // Bitwise `&` of the three tests keeps the loop branch-free; the mean is over exactly 7
        // bins here.
        held[k] = (db[k] >= max[k]) & (db[k] > floorDb) & (db[k] - sum / kWidth >= kProminenceDb);
    }
}

// Each bin's maximum over the rows' neighbourhood maxima, the rows taken
// from the first, in one pass instead of one a row.
template <int kRowCount>
__attribute__((always_inline)) inline void ColumnMax(const float* const* max, int n, float* __restrict out) {
    const float* rows[kRowCount];
    for (int r = 0; r < kRowCount; ++r) rows[r] = max[r];
    for (int k = 0; k < n; ++k) {
        float m = rows[0][k];
        for (int r = 1; r < kRowCount; ++r) m = std::max(m, rows[r][k]);
        out[k] = m;
    }
}

__attribute__((always_inline)) inline void ColumnMaxima(const float* const* max, int rows, int n,
                                                        float* __restrict out) {
    // Fixing the row count at compile time for 4 to 7 rows lets the inner loop unroll. Windows
    // within `Push` always have at least 4 rows.
    switch (rows) {
    case 7: ColumnMax<7>(max, n, out); break;
    case 6: ColumnMax<6>(max, n, out); break;
    case 5: ColumnMax<5>(max, n, out); break;
    case 4: ColumnMax<4>(max, n, out); break;
    default:  // a stream of fewer than 4 frames
        std::copy(max[0], max[0] + n, out);
        for (int r = 1; r < rows; ++r)
            for (int k = 0; k < n; ++k) out[k] = std::max(out[k], max[r][k]);
    }
}

}  // namespace

void CPeakPicker::Neighbourhoods(const float* d, unsigned bins, float* mx) {
    const int n = int(bins);
    // Windows clamped at the row's ends: with n = 10, bin 0 spans bins 0..3.
    const auto edge = [&](int k) {
        const int lo = std::max(0, k - kPeakReach), hi = std::min(n - 1, k + kPeakReach);
        float m = d[lo];
        for (int j = lo; j <= hi; ++j) m = std::max(m, d[j]);
        mx[k] = m;
    };
    // With 6 bins or fewer no bin has a full window, so every bin takes the clamped path.
    if (n <= 2 * kPeakReach) {
        for (int k = 0; k < n; ++k) edge(k);
        return;
    }
    InLanes([&]() __attribute__((always_inline)) { InsideMaxima(d, n, mx); });
    for (int k = 0; k < kPeakReach; ++k) edge(k);
    for (int k = n - kPeakReach; k < n; ++k) edge(k);
}

void ToneFlags(const float* db, const float* max, unsigned bins, float floorDb, unsigned char* held) {
    const int n = int(bins);
    // The mean's sum runs from the lowest bin up, at the edges as inside.
    const auto edge = [&](int k) {
        const int lo = std::max(0, k - kPeakReach), hi = std::min(n - 1, k + kPeakReach);
        float sum = 0.0f;
        for (int j = lo; j <= hi; ++j) sum += db[j];
        // Divides by the clamped width, e.g. 4 for bin 0, so edge means match the inside ones
        // where the window is whole.
        held[k] = db[k] >= max[k] && db[k] > floorDb && db[k] - sum / float(hi - lo + 1) >= kProminenceDb;
    };
    if (n <= 2 * kPeakReach) {
        for (int k = 0; k < n; ++k) edge(k);
        return;
    }
    for (int k = 0; k < kPeakReach; ++k) edge(k);
    InLanes([&]() __attribute__((always_inline)) { InsideTones(db, max, n, floorDb, held); });
    for (int k = n - kPeakReach; k < n; ++k) edge(k);
}

void CPeakPicker::Push(const float* db, std::vector<Peak>& out) {
    // The slot is frame mod 7: frame 9 goes to row 2, overwriting frame 2, which is no longer
    // needed by then.
    const std::size_t row = std::size_t(m_pushed % kRows) * m_bins;
    Neighbourhoods(db, m_bins, m_max.data() + row);
    std::copy(db, db + m_bins, m_db.data() + row);
    ++m_pushed;
    // Frame `m_decided` is decided once its 3 later frames are in. From frame 0, the fourth push
    // makes `m_pushed` 4 and decides frame 0. Each push then decides one frame, keeping the lag at
    // 3.
    if (m_pushed - m_decided > kPeakReach) Decide(m_decided, out);
}

// `max` must be `Neighbourhoods` of this same row, or the peaks differ from the other `Push`.
void CPeakPicker::Push(const float* db, const float* max, std::vector<Peak>& out) {
    const std::size_t row = std::size_t(m_pushed % kRows) * m_bins;
    std::copy(max, max + m_bins, m_max.data() + row);
    std::copy(db, db + m_bins, m_db.data() + row);
    ++m_pushed;
    if (m_pushed - m_decided > kPeakReach) Decide(m_decided, out);
}

void CPeakPicker::Finish(std::vector<Peak>& out) {
    while (m_decided < m_pushed) Decide(m_decided, out);
}

void CPeakPicker::Decide(std::int64_t frame, std::vector<Peak>& out) {
    // The window is clamped to the stream: frame 1 with first 0 and 5 pushed spans frames 0..4, 5
    // rows, centre 1.
    const std::int64_t from = std::max(m_first, frame - kPeakReach), to = std::min(m_pushed - 1, frame + kPeakReach);
    const float* db[kRows];
    const float* max[kRows];
    for (std::int64_t f = from; f <= to; ++f) {
        db[f - from] = m_db.data() + (f % kRows) * m_bins;
        max[f - from] = m_max.data() + (f % kRows) * m_bins;
    }
    DecideFrame(db, max, int(to - from + 1), int(frame - from), m_bins, m_perFrame, m_floorDb, frame, m_scratch, out);
    // Advances by one because both callers pass `m_decided` as `frame`.
    ++m_decided;
}

void DecideFrame(const float* const* db, const float* const* max, int rows, int centre, unsigned bins,
                 unsigned perFrame, float floorDb, std::int64_t frame, DecideScratch& scratch, std::vector<Peak>& out) {
    const int n = int(bins);
    std::vector<float>& colMax = scratch.colMax;
    // Reusing the scratch vectors avoids an allocation per frame once they have grown.
    colMax.resize(std::size_t(n));
    float* __restrict columns = colMax.data();
    InLanes([&]() __attribute__((always_inline)) { ColumnMaxima(max, rows, n, columns); });
    const float* d = db[centre];
    std::vector<std::pair<float, int>>& found = scratch.found;
    found.clear();
    for (int k = 0; k < n; ++k) {
        // `colMax` includes `d[k]`, so only bins equal to it pass, ties included; `!(d > floorDb)`
        // also drops NaN.
        if (d[k] < colMax[k] || !(d[k] > floorDb)) continue;
        // The neighbourhood's sum only where it may be a peak: each row's
        // bins from the lowest, then the rows from the first.
        const int lo = std::max(0, k - kPeakReach), hi = std::min(n - 1, k + kPeakReach);
        float sum = 0.0f;
        for (int r = 0; r < rows; ++r) {
            float s = 0.0f;
            for (int j = lo; j <= hi; ++j) s += db[r][j];
            sum = r == 0 ? s : sum + s;
        }
        const int width = hi - lo + 1;
        // The mean is over the clamped cells: bin 0 in a 4-row window averages 4 × 4 = 16 values.
        const float prominence = d[k] - sum / float(width * rows);
        if (prominence >= kProminenceDb) found.push_back({prominence, k});
    }
    // Keeps the most prominent (ties to the lower bin), then re-sorts by bin. When none are
    // dropped, `found` is already in bin order since k ascends.
    if (found.size() > perFrame) {
        std::partial_sort(found.begin(), found.begin() + perFrame, found.end(),
                          [](const std::pair<float, int>& a, const std::pair<float, int>& b) {
                              return a.first > b.first || (a.first == b.first && a.second < b.second);
                          });
        found.resize(perFrame);
        std::sort(found.begin(), found.end(),
                  [](const std::pair<float, int>& a, const std::pair<float, int>& b) { return a.second < b.second; });
    }
    // Bins are stored from 1, so bin index 0 becomes 1.
    for (const auto& f : found) out.push_back({frame, f.second + 1});
}

}  // namespace landmark
