#pragma once
// What the matching step keeps besides the patterns: the live history of
// every band, mirrored into a doubled array so that
// any window ending at a recent frame is contiguous and never wraps; the
// frames completed but not yet matched (matching runs on batches of up to
// kBatch consecutive frames, so that one pattern's sums for all of them
// come from the same cache lines, consecutive frames side by side in the
// vector lanes, four per vector where the processor has AVX2); a packed
// view of every pattern; the float screen's bounds; per-pattern scratch.

#include <cstddef>
#include <vector>

class CMatchState {
public:
    static constexpr int kBatch = 16;

    CMatchState() : wide(DetectWideVectors()) {}

    // Room for `frames` + kBatch frames per band, all zero (as freshly
    // created rings); no frame pending. May throw std::bad_alloc.
    void Reset(int bandCount, int frames);
    // Appends the newest frame's value of `band`; Advance() after all bands.
    void Push(int band, float value)
    {
        float* m = m_history.data() + static_cast<std::size_t>(band) * m_stride;
        m[m_pos] = value;
        m[m_pos + m_span] = value;
    }
    void Advance()
    {
        if (++m_pos == m_span) m_pos = 0;
    }
    // The newest value of `band`; age a (1 = newest) is at [-(a - 1)] for
    // a up to frames + kBatch, and [1 .. kBatch - 1] stay readable.
    const float* Newest(int band) const
    {
        const int last = m_pos == 0 ? m_span - 1 : m_pos - 1;
        return m_history.data() + static_cast<std::size_t>(band) * m_stride + last + m_span;
    }
    // Room for every pattern in the scratch lists, so frames never allocate.
    void Reserve(std::size_t patterns);
    // Screen bounds of every pattern for these thresholds (no allocation);
    // the fine bounds follow each pattern's own matchThresholdSq.
    void RefreshBounds(float coarseThreshold, float matchThresholdSq);
    bool BoundsCurrent(float coarseThreshold, float matchThresholdSq) const;
    // Screen bound of band b of pattern i (-1: no screen).
    float FineBound(int i, int b) const { return m_fineBounds[static_cast<std::size_t>(i) * m_bands + b]; }

    // What matching reads of one pattern, packed so that a pass over many
    // patterns walks one array, and the detector's hold state of it (kept
    // when the view is filled again; a new view starts armed).
    struct PatternView {
        const double* coarseY;
        const double* fineY;    // band b at [b * points]
        const float* coarseYf;  // the same points in float, for the screen
        const float* fineYf;
        float coarseBound;       // screen bound of the coarse test, -1 none
        float matchThresholdSq;  // this pattern's squared match threshold
        const float* energy;     // per band
        long long holdFrame;
        float coarseEnergy;
        int coarseStep;
        int step;
        int coarseCount;
        int points;
        int frames;
        bool fits;
        bool held;
    };

    // Outcome of one pattern over the pending frames, hold not yet applied.
    struct Outcome {
        unsigned passed;  // bit f: frame f passed every test
        float score[kBatch];
    };

    std::vector<PatternView> patterns;
    std::vector<Outcome> outcomes;
    std::vector<int> active;  // patterns the hold and event pass must visit
    bool wide;                // run the 256-bit kernels (the processor has AVX2)
    bool boundsStale = true;  // a pattern was (re)viewed since RefreshBounds

    // Frames completed but not matched yet, oldest first.
    int pending = 0;
    unsigned long long pendingSamples[kBatch];  // live sample count at each
    long long pendingFrame[kBatch];             // frame number of each

private:
    static bool DetectWideVectors();

    std::vector<float> m_history;     // float: half the cache, widened exactly at use
    std::vector<float> m_fineBounds;  // [i * bands + b]
    int m_bands = 0;
    float m_boundCoarse = 0.0f, m_boundMatch = 0.0f;  // thresholds of the bounds
    std::size_t m_stride = 0;                         // per band: 2 * m_span + kBatch
    int m_span = 0;                                   // frames + kBatch
    int m_pos = 0;                                    // next write position
};
