#pragma once
// What the matching step keeps between frames besides the patterns: the
// live history of every band mirrored into a doubled array (so that any
// window of up to L frames ending at the newest frame is contiguous and
// never wraps), widened to double, and scratch lists reused every frame.

#include <cstddef>
#include <vector>

class CPatternDSP;

class CMatchState {
public:
    // L frames per band, all zero (as freshly created rings). May throw
    // std::bad_alloc.
    void Reset(int bandCount, int frames);
    // Stores the value written at ring index `pos` of band `band`.
    void Push(int band, int pos, float value)
    {
        double* m = m_history.data() + static_cast<std::size_t>(band) * 2 * m_frames;
        m[pos] = value;
        m[pos + m_frames] = value;
    }
    // Value of age a of band `band` is Newest(band, w)[-(a - 1)] for
    // a in 1 .. L, with w the ring's write position.
    const double* Newest(int band, int writePos) const
    {
        return m_history.data() + static_cast<std::size_t>(band) * 2 * m_frames + writePos + m_frames - 1;
    }
    // Room for every pattern in the scratch lists, so frames never allocate.
    void Reserve(std::size_t patterns);

    // One correlation to run: stored points y (newest first), live step
    // between them, number of points.
    struct Job {
        const double* y;
        int stride;
        int count;
    };

    // What matching reads of one pattern every frame, packed together so
    // that a pass over many patterns walks one array. The hold state here
    // is the working copy; the pattern's m_holdPos/m_holdFrame follow it.
    struct PatternView {
        const double* coarseY;
        const double* fineY;   // band b at [b * points]
        const float* energy;   // per band
        CPatternDSP* pattern;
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

    std::vector<PatternView> patterns;
    std::vector<int> candidates;  // pattern indices, descending
    std::vector<float> scores;    // per candidate: smallest fine ratio so far
    std::vector<Job> jobs;
    std::vector<double> sxx;
    std::vector<double> sxy;

private:
    std::vector<double> m_history;
    int m_frames = 0;
};
