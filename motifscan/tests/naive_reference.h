/*
 * Reference detector for the tests. The constructor copies filter coefficients, thresholds and
 * learnt patterns out of a CMotifscan. Feed then runs each sample through a band and envelope
 * biquad per band, and at each frame boundary stores the envelope's change since the previous
 * frame in that band's ring. Compare then scores every pattern, first with a coarse correlation on
 * band 0 and then with a fine correlation on each band, and appends an Event when all pass. Mark
 * and Retune copy detector calls made between Feeds; Rings and WritePos expose the rings for
 * comparison.
 */
#pragma once
// The straightforward detector, written from the rules directly: scalar
// biquads, a modulo ring per band, one pattern at a time, every sum in
// plain order. The fast detector must agree with it bit for bit.

#include <vector>

#include "test_support.h"

class NaiveDetector {
public:
    // Takes filters (fresh after Init), patterns and settings from `d`.
    NaiveDetector(CMotifscan& d, int historyFrames, int samplesPerFrame, bool suppress)
        : m_bands(CMotifscanTestAccess::BandCount(d)),
          m_length(historyFrames),
          m_perFrame(samplesPerFrame),
          m_suppress(suppress),
          m_thrSq(CMotifscanTestAccess::MatchThresholdSq(d)),
          m_coarse(CMotifscanTestAccess::CoarseThreshold(d)),
          m_rings(m_bands, std::vector<float>(historyFrames, 0.0f)),
          m_last(m_bands, 0.0f)
    {
        for (int b = 0; b < m_bands; ++b) {
            m_band.push_back(Biquad::From(CMotifscanTestAccess::BandFilters(d)[b]));
            m_env.push_back(Biquad::From(CMotifscanTestAccess::EnvelopeFilters(d)[b]));
        }
        for (size_t i = 0; i < CMotifscanTestAccess::PatternCount(d); ++i) {
            const CPatternDSP& p = CMotifscanTestAccess::Pattern(d, i);
            Pattern q;
            q.frames = p.GetFrameCount();
            q.step = p.m_step;
            q.coarseStep = p.m_coarseStep;
            q.points = p.GetPatterns()[0].GetLength();
            // Energy has one entry per band plus one more, and Compare reads index m_bands as the
            // coarse energy.
            for (int b = 0; b <= m_bands; ++b)
                q.energy.push_back(p.m_energy[b]);
            for (int b = 0; b < m_bands; ++b) {
                const CCircleBuffer& ring = p.GetPatterns()[b];
                // Band 0's ring length sets the point count for every band.
                std::vector<float> byAge(q.points);
                // Unrolls the pattern ring by age, newest first: age 1 is the slot just before the
                // write position. With write position 0 and length 50, age 1 reads index 49.
                for (int a = 1; a <= q.points; ++a) {
                    int idx = ring.GetWritePos() - a;
                    if (idx < 0)
                        idx += ring.GetLength();
                    byAge[a - 1] = ring.GetData()[idx];
                }
                q.pointsByAge.push_back(byAge);
            }
            m_patterns.push_back(q);
        }
    }

    void Feed(short sample)
    {
        ++m_samples;
        bool frame = false;
        // Filters run on every sample, but the rings change only on every m_perFrame-th sample.
        // With m_perFrame 3, samples 3, 6, 9 and so on end a frame.
        if (++m_count >= m_perFrame) {
            m_count = 0;
            frame = true;
        }
        for (int b = m_bands - 1; b >= 0; --b) {
            const float y = m_band[b].Step(static_cast<float>(sample));
            // The envelope filter follows the rectified band output.
            const float e = m_env[b].Step(y < 0 ? -y : y);
            if (frame) {
                // The difference is taken in double and rounded once to float. m_last starts at 0,
                // so the first frame stores the envelope itself.
                m_rings[b][m_write] = static_cast<float>(static_cast<double>(e) - m_last[b]);
                m_last[b] = e;
            }
        }
        if (!frame)
            return;
        // The slot advances after the write, so age 1 in Live is the frame just stored.
        m_write = (m_write + 1) % m_length;
        ++m_frame;
        Compare();
    }

    struct Biquad {
        float b0, b1, b2, a1, a2, x1, x2, y1, y2;
        static Biquad From(const CIIR& f) { return {f.m_b0, f.m_b1, f.m_b2, f.m_a1, f.m_a2, 0, 0, 0, 0}; }
        float Step(float x)
        {
            // Products and sums are in double with one rounding to float; the rounded output
            // becomes the feedback state.
            const double acc = (double)b0 * x + (double)b1 * x1 + (double)b2 * x2 - (double)a1 * y1 -
                               (double)a2 * y2;
            const float y = static_cast<float>(acc);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    // As MarkPosition and SetThreshold on the detector.
    void Mark(size_t i)
    {
        // The pattern is skipped until more than its frame count of frames pass after the current
        // frame.
        m_patterns[i].held = true;
        m_patterns[i].holdFrame = m_frame;
    }
    void Retune(const CMotifscan& d)
    {
        m_thrSq = CMotifscanTestAccess::MatchThresholdSq(d);
        m_coarse = CMotifscanTestAccess::CoarseThreshold(d);
    }

    std::vector<Event> events;
    const std::vector<std::vector<float>>& Rings() const { return m_rings; }
    int WritePos() const { return m_write; }

private:
    struct Pattern {
        int frames, step, coarseStep, points;
        std::vector<float> energy;
        std::vector<std::vector<float>> pointsByAge;  // [band][age - 1]
        bool held = false;
        long long holdFrame = 0;
    };

    // Maps an age of 1 or more to a ring slot: with m_write 2, age 5 and length 100, the index is
    // -3 and wraps to 97.
    float Live(int band, int age) const
    {
        int idx = m_write - age;
        if (idx < 0)
            idx += m_length;
        return m_rings[band][idx];
    }

    void Compare()
    {
        // Patterns are visited from the last index down, so the events of one frame come in
        // descending index order.
        for (int i = static_cast<int>(m_patterns.size()) - 1; i >= 0; --i) {
            Pattern& p = m_patterns[i];
            if (p.held) {
                // The release frame itself is still skipped by the continue. With holdFrame 10 and
                // frames 5, frame 16 clears the hold and frame 17 is compared.
                if (m_frame - p.holdFrame > p.frames)
                    p.held = false;
                continue;
            }
            // Coarse point count is the ceiling of points/10; 25 points give 3. Every tenth stored
            // point is matched against band 0 at ages 1, 1+coarseStep, and so on.
            const int n = (p.points - 1) / 10 + 1;
            double sxx = 0, sxy = 0;
            for (int j = 0; j < n; ++j) {
                const double x = Live(0, 1 + j * p.coarseStep);
                sxx += x * x;
                sxy += x * p.pointsByAge[0][10 * j];
            }
            // r squares sxy and would lose its sign, so a negative correlation is rejected first.
            if (sxy < 0)
                continue;
            double den = sxx * p.energy[m_bands];
            // The negated test also rejects NaN, and zero energy such as silent input.
            if (!(den > 0))
                continue;
            float r = static_cast<float>(sxy * sxy / den);
            // Equality with the threshold passes.
            if (m_coarse > r)
                continue;
            bool ok = true;
            // Score ends as the smallest fine r over the bands.
            float score = 2.0f;
            for (int b = m_bands - 1; b >= 0 && ok; --b) {
                sxx = 0;
                sxy = 0;
                for (int k = 0; k < p.points; ++k) {
                    const double x = Live(b, 1 + k * p.step);
                    sxx += x * x;
                    sxy += x * p.pointsByAge[b][k];
                }
                den = sxx * p.energy[b];
                // Unlike the coarse check, a zero correlation fails here. The break leaves score
                // unchanged for this band.
                if (!(sxy > 0) || !(den > 0)) {
                    ok = false;
                    break;
                }
                r = static_cast<float>(sxy * sxy / den);
                // A band below the threshold still lowers score before the loop condition stops
                // the scan.
                if (m_thrSq > r)
                    ok = false;
                score = r < score ? r : score;
            }
            if (!ok)
                continue;
            // Without suppression, a pattern can fire on consecutive frames.
            if (m_suppress) {
                p.held = true;
                p.holdFrame = m_frame;
            }
            // The event stamp is the sample count including the sample that ended this frame.
            events.push_back({static_cast<unsigned short>(i), m_samples, score});
        }
    }

    int m_bands, m_length, m_perFrame;
    bool m_suppress;
    float m_thrSq, m_coarse;
    std::vector<std::vector<float>> m_rings;
    std::vector<float> m_last;
    std::vector<Biquad> m_band, m_env;
    std::vector<Pattern> m_patterns;
    // m_write is the next slot in every band's ring; m_count counts samples since the last frame
    // boundary.
    int m_write = 0, m_count = 0;
    long long m_frame = 0;
    unsigned long long m_samples = 0;
};
