// The matching step: after every live frame, correlate each armed pattern
// with the live frames at its own step, ending now.
//
// Candidates are collected first (hold check), then the coarse pre-test
// and the fine test run over all of them in groups of up to four patterns,
// two per vector, each lane its own left-to-right double sum: the sums are
// the same bits as one pattern at a time, and independent chains hide the
// latency of the additions. Patterns do not interact within a frame, so
// deciding them in passes gives the same events in the same order.
#include "match_state.h"
#include "motifscan.h"
#include "pattern_dsp.h"

namespace {

typedef double v2d __attribute__((vector_size(16)));
using Job = CMatchState::Job;

// Sums over 2K jobs of equal count; job l reads live[-k * stride[l]].
template <int K>
void Correlate(const double* live, const double* const* y, const int* stride, int count, double* sxx,
               double* sxy)
{
    v2d xx[K];
    v2d xy[K];
    int offset[2 * K];
    for (int m = 0; m < K; ++m) {
        xx[m] = v2d{0.0, 0.0};
        xy[m] = v2d{0.0, 0.0};
    }
    for (int l = 0; l < 2 * K; ++l)
        offset[l] = 0;
    for (int k = 0; k < count; ++k) {
        for (int m = 0; m < K; ++m) {
            const v2d x = {live[-offset[2 * m]], live[-offset[2 * m + 1]]};
            const v2d yv = {y[2 * m][k], y[2 * m + 1][k]};
            xx[m] += x * x;
            xy[m] += x * yv;
        }
        for (int l = 0; l < 2 * K; ++l)
            offset[l] += stride[l];
    }
    for (int m = 0; m < K; ++m) {
        sxx[2 * m] = xx[m][0];
        sxx[2 * m + 1] = xx[m][1];
        sxy[2 * m] = xy[m][0];
        sxy[2 * m + 1] = xy[m][1];
    }
}

// Runs every job, grouping neighbours of equal count; a short group repeats
// its first job in the spare lanes.
void RunJobs(const double* live, const Job* jobs, int n, double* sxx, double* sxy)
{
    int i = 0;
    while (i < n) {
        int m = 1;
        while (m < 4 && i + m < n && jobs[i + m].count == jobs[i].count)
            ++m;
        const double* y[4];
        int stride[4];
        double xx[4];
        double xy[4];
        for (int l = 0; l < 4; ++l) {
            const Job& job = jobs[i + (l < m ? l : 0)];
            y[l] = job.y;
            stride[l] = job.stride;
        }
        if (m > 2)
            Correlate<2>(live, y, stride, jobs[i].count, xx, xy);
        else
            Correlate<1>(live, y, stride, jobs[i].count, xx, xy);
        for (int l = 0; l < m; ++l) {
            sxx[i + l] = xx[l];
            sxy[i + l] = xy[l];
        }
        i += m;
    }
}

// Squared cosine rounded to float, or -1 when the denominator is not
// positive. Callers check the sign of sxy themselves.
float Ratio(double sxx, double sxy, float energy)
{
    const double d = sxx * static_cast<double>(energy);
    if (!(d > 0.0))
        return -1.0f;
    return static_cast<float>(sxy * sxy / d);
}

}  // namespace

int CMotifscan::Compare()
{
    CMatchState& ms = *m_match;
    std::vector<int>& cand = ms.candidates;
    cand.clear();
    const int patternCount = static_cast<unsigned short>(m_patterns.size());
    for (int i = patternCount - 1; i >= 0; --i) {
        CPatternDSP& p = *m_patterns[i];
        if (p.m_holdPos >= 0) {
            // Hold distance in frames since the hold, not modulo the ring:
            // re-armed at F + 1, tested again from F + 2.
            if (m_frameNumber - p.m_holdFrame > p.m_frameCount)
                p.m_holdPos = -1;
            continue;
        }
        if (p.m_fits)
            cand.push_back(i);
    }
    if (cand.empty())
        return 0;

    const int writePos = m_dsp.m_rings[0].GetWritePos();
    int n = static_cast<int>(cand.size());
    ms.jobs.resize(n);
    ms.sxx.resize(n);
    ms.sxy.resize(n);
    ms.scores.resize(n);

    // Coarse pre-test on band 0.
    for (int c = 0; c < n; ++c) {
        const CPatternDSP& p = *m_patterns[cand[c]];
        ms.jobs[c] = Job{p.CoarsePoints(), p.m_coarseStep, p.CoarseCount()};
    }
    RunJobs(ms.Newest(0, writePos), ms.jobs.data(), n, ms.sxx.data(), ms.sxy.data());
    int kept = 0;
    for (int c = 0; c < n; ++c) {
        if (ms.sxy[c] < 0.0)
            continue;
        const CPatternDSP& p = *m_patterns[cand[c]];
        const float r = Ratio(ms.sxx[c], ms.sxy[c], p.m_energy[m_bandCount]);
        if (r < 0.0f || m_coarseThreshold > r)
            continue;
        cand[kept] = cand[c];
        ms.scores[kept] = 2.0f;
        ++kept;
    }
    n = kept;

    // Fine test, highest band first; every band must pass.
    for (int b = m_bandCount - 1; b >= 0 && n > 0; --b) {
        for (int c = 0; c < n; ++c) {
            const CPatternDSP& p = *m_patterns[cand[c]];
            ms.jobs[c] = Job{p.FinePoints(b), p.m_step, p.PointCount()};
        }
        RunJobs(ms.Newest(b, writePos), ms.jobs.data(), n, ms.sxx.data(), ms.sxy.data());
        kept = 0;
        for (int c = 0; c < n; ++c) {
            if (!(ms.sxy[c] > 0.0))
                continue;
            const float r = Ratio(ms.sxx[c], ms.sxy[c], m_patterns[cand[c]]->m_energy[b]);
            if (r < 0.0f || m_matchThresholdSq > r)
                continue;
            cand[kept] = cand[c];
            ms.scores[kept] = r < ms.scores[c] ? r : ms.scores[c];
            ++kept;
        }
        n = kept;
    }

    for (int c = 0; c < n; ++c) {
        CPatternDSP& p = *m_patterns[cand[c]];
        if (m_suppressRepeats) {
            p.m_holdPos = writePos;
            p.m_holdFrame = m_frameNumber;
        }
        m_events.push_back(static_cast<unsigned short>(cand[c]));
        m_eventSamples.push_back(m_liveSamples);
        m_eventScores.push_back(ms.scores[c]);
    }
    return n > 0 ? 1 : 0;
}
