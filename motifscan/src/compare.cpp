// The matching step: after every live frame, correlate each armed pattern
// with the live frames at its own step, ending now.
//
// Candidates are collected first (hold check), then the coarse pre-test
// and the fine test run over all of them in groups of four patterns, two
// per vector, each lane its own left-to-right double sum: the sums are
// the same bits as one pattern at a time, and independent chains hide the
// latency of the additions. Patterns do not interact within a frame, so
// deciding them in passes gives the same events in the same order.
#include <limits>

#include "match_state.h"
#include "motifscan.h"
#include "pattern_dsp.h"

namespace {

typedef double v2d __attribute__((vector_size(16)));
using Job = CMatchState::Job;

// Sums over two pairs of jobs of equal count (a pair may repeat a job);
// job l reads live[-k * stride_l]. Pointers step back only while another
// point follows, so they never leave the history.
void Correlate4(const double* live, const Job* const* job, int count, double* sxx, double* sxy)
{
    v2d xx0 = {0.0, 0.0}, xy0 = {0.0, 0.0}, xx1 = {0.0, 0.0}, xy1 = {0.0, 0.0};
    const double *p0 = live, *p1 = live, *p2 = live, *p3 = live;
    const int s0 = job[0]->stride, s1 = job[1]->stride, s2 = job[2]->stride, s3 = job[3]->stride;
    const double *y0 = job[0]->y, *y1 = job[1]->y, *y2 = job[2]->y, *y3 = job[3]->y;
    for (int k = 0;;) {
        const v2d xa = {*p0, *p1};
        const v2d xb = {*p2, *p3};
        const v2d ya = {y0[k], y1[k]};
        const v2d yb = {y2[k], y3[k]};
        xx0 += xa * xa;
        xy0 += xa * ya;
        xx1 += xb * xb;
        xy1 += xb * yb;
        if (++k == count)
            break;
        p0 -= s0;
        p1 -= s1;
        p2 -= s2;
        p3 -= s3;
    }
    sxx[0] = xx0[0];
    sxx[1] = xx0[1];
    sxx[2] = xx1[0];
    sxx[3] = xx1[1];
    sxy[0] = xy0[0];
    sxy[1] = xy0[1];
    sxy[2] = xy1[0];
    sxy[3] = xy1[1];
}

// Runs every job, grouping up to four neighbours of equal count; a short
// group repeats its first job in the spare lanes.
void RunJobs(const double* live, const Job* jobs, int n, double* sxx, double* sxy)
{
    int i = 0;
    while (i < n) {
        const int count = jobs[i].count;
        int m = 1;
        while (m < 4 && i + m < n && jobs[i + m].count == count)
            ++m;
        const Job* group[4];
        for (int l = 0; l < 4; ++l)
            group[l] = &jobs[i + (l < m ? l : 0)];
        double xx[4];
        double xy[4];
        if (count > 0)
            Correlate4(live, group, count, xx, xy);
        else
            xx[0] = xx[1] = xx[2] = xx[3] = xy[0] = xy[1] = xy[2] = xy[3] = 0.0;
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

// True when threshold > float(sxy^2 / d) for certain, decided without the
// division (d > 0, threshold a normal positive float): the 2^-20 margin
// exceeds every rounding in this check and in the ratio (2^-53 per double
// operation, then float rounding, 2^-24), so the outcome never differs.
bool SurelyBelow(double sxy, double d, float threshold)
{
    return static_cast<double>(threshold) * d > sxy * sxy * (1.0 + 0x1p-20);
}

}  // namespace

int CMotifscan::Compare()
{
    CMatchState& ms = *m_match;
    std::vector<int>& cand = ms.candidates;
    cand.clear();
    const int patternCount = static_cast<unsigned short>(ms.patterns.size());
    for (int i = patternCount - 1; i >= 0; --i) {
        CMatchState::PatternView& v = ms.patterns[i];
        if (v.held) {
            // Hold distance in frames since the hold, not modulo the ring:
            // re-armed at F + 1, tested again from F + 2.
            if (m_frameNumber - v.holdFrame > v.frames) {
                v.held = false;
                v.pattern->m_holdPos = -1;
            }
            continue;
        }
        if (v.fits)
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
        const CMatchState::PatternView& v = ms.patterns[cand[c]];
        ms.jobs[c] = Job{v.coarseY, v.coarseStep, v.coarseCount};
    }
    RunJobs(ms.Newest(0, writePos), ms.jobs.data(), n, ms.sxx.data(), ms.sxy.data());
    // Most patterns fail here; skip their division when the outcome is sure.
    const bool shortcut = m_coarseThreshold >= std::numeric_limits<float>::min();
    int kept = 0;
    for (int c = 0; c < n; ++c) {
        if (ms.sxy[c] < 0.0)
            continue;
        const float energy = ms.patterns[cand[c]].coarseEnergy;
        const double d = ms.sxx[c] * static_cast<double>(energy);
        if (shortcut && d > 0.0 && SurelyBelow(ms.sxy[c], d, m_coarseThreshold))
            continue;
        const float r = Ratio(ms.sxx[c], ms.sxy[c], energy);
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
            const CMatchState::PatternView& v = ms.patterns[cand[c]];
            ms.jobs[c] = Job{v.fineY + static_cast<std::size_t>(b) * v.points, v.step, v.points};
        }
        RunJobs(ms.Newest(b, writePos), ms.jobs.data(), n, ms.sxx.data(), ms.sxy.data());
        kept = 0;
        for (int c = 0; c < n; ++c) {
            if (!(ms.sxy[c] > 0.0))
                continue;
            const float r = Ratio(ms.sxx[c], ms.sxy[c], ms.patterns[cand[c]].energy[b]);
            if (r < 0.0f || m_matchThresholdSq > r)
                continue;
            cand[kept] = cand[c];
            ms.scores[kept] = r < ms.scores[c] ? r : ms.scores[c];
            ++kept;
        }
        n = kept;
    }

    for (int c = 0; c < n; ++c) {
        if (m_suppressRepeats)
            Hold(cand[c], writePos);
        m_events.push_back(static_cast<unsigned short>(cand[c]));
        m_eventSamples.push_back(m_liveSamples);
        m_eventScores.push_back(ms.scores[c]);
    }
    return n > 0 ? 1 : 0;
}
