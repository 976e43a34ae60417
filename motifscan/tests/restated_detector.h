#pragma once
// A plain restatement of the detector's arithmetic, written from the rules
// alone and sharing nothing with the detector but the input: its own filter
// design with the float rounding points, front-end, learning (limits,
// thinning, energies rounded after each addition, the coarse energy of
// exactly the points the pre-test correlates) and matching (coarse and fine
// tests, ratios rounded to float, the hold counted in frames). Scalar
// biquads, a modulo ring per band, one pattern at a time, every sum in plain
// order. The fast paths must agree with it bit for bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "motifscan.h"

namespace restated {

struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void Design(int type, unsigned f, unsigned fs, float q)
    {
        const float w = static_cast<float>(static_cast<double>(6.2831855f) * f / fs);
        const float cw = static_cast<float>(std::cos(static_cast<double>(w)));
        const float sw = static_cast<float>(std::sin(static_cast<double>(w)));
        const float alpha = static_cast<float>(sw / (2.0 * q));
        const float a0 = static_cast<float>(1.0 + alpha);
        if (type < 1 || type > 3) {
            b0 = 1, b1 = b2 = a1 = a2 = 0;
            return;
        }
        if (type == 3) {
            b0 = static_cast<float>(alpha / a0), b1 = 0, b2 = -b0;
        } else {
            b1 = static_cast<float>(type == 1 ? (1.0 - cw) / a0 : -(1.0 + cw) / a0);
            b0 = b2 = static_cast<float>(type == 1 ? b1 * 0.5 : -b1 * 0.5);
        }
        a1 = static_cast<float>(-2.0 * cw / a0);
        a2 = static_cast<float>((1.0 - alpha) / a0);
    }

    float Step(float x)
    {
        double acc = static_cast<double>(b0) * x;
        acc += static_cast<double>(b1) * x1;
        acc += static_cast<double>(b2) * x2;
        acc -= static_cast<double>(a1) * y1;
        acc -= static_cast<double>(a2) * y2;
        const float y = static_cast<float>(acc);
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// Ring with the age rule: age a at index w - a, wrapped once.
struct Ring {
    std::vector<float> v;
    int w = 0;
    float Age(int a) const
    {
        int i = w - a;
        if (i < 0) i += static_cast<int>(v.size());
        return v[i];
    }
    void Write(float x)
    {
        v[w] = x;
        if (++w == static_cast<int>(v.size())) w = 0;
    }
};

struct Bank {
    std::vector<Biquad> band, env;
    Bank(const std::vector<FILTER_PARAM>& filters, unsigned fs, int periodUs)
    {
        const int bands = static_cast<int>(filters.size()) - 1;
        band.resize(bands);
        env.resize(bands);
        unsigned cutoff = filters[bands].nFreq;
        if (cutoff > 500000u / static_cast<unsigned>(periodUs)) cutoff = 250000u / static_cast<unsigned>(periodUs);
        for (int k = bands - 1; k >= 0; --k) {
            band[k].Design(filters[k].nType, filters[k].nFreq, fs, filters[k].fQ);
            env[k].Design(1, cutoff, fs, filters[bands].fQ);
        }
    }
};

struct FrontEnd {
    std::vector<Ring> rings;
    std::vector<float> last;
    int count = 0, perFrame;
    FrontEnd(int bands, int frames, int perFrameSamples)
        : rings(bands, Ring{std::vector<float>(frames, 0.0f), 0}), last(bands, 0.0f), perFrame(perFrameSamples)
    {
    }
    bool Feed(short s, Bank& bank)
    {
        bool frame = false;
        if (++count >= perFrame) count = 0, frame = true;
        for (int k = static_cast<int>(rings.size()) - 1; k >= 0; --k) {
            const float e = bank.env[k].Step(std::fabs(bank.band[k].Step(static_cast<float>(s))));
            if (frame) {
                rings[k].Write(static_cast<float>(static_cast<double>(e) - last[k]));
                last[k] = e;
            }
        }
        return frame;
    }
};

inline float AddSquare(float sum, float v)
{
    return static_cast<float>(static_cast<double>(sum) + static_cast<double>(v) * v);
}

struct Pattern {
    int frames = 0, step = 1, points = 0;
    std::vector<std::vector<float>> y;  // [band][age - 1]
    std::vector<float> energy;          // per band, then the coarse reference
    bool held = false;
    long long holdFrame = 0;
};

struct Config {
    unsigned rate;
    int periodUs;
    int minSeconds, maxSeconds;
    std::vector<FILTER_PARAM> filters;
    unsigned short maxPoints;
    int suppress;
};

struct Found {
    unsigned short index;
    unsigned long long samples;
    float score;
};

// Learning of one recording held in memory; false when it is refused.
inline bool Learn(const Config& c, const std::vector<unsigned char>& data, const tWAVEFORMATEX& f, int channel,
                  Pattern& p)
{
    const std::uint32_t bpm = std::uint32_t{f.nBlockAlign} * f.nSamplesPerSec / 1000u;
    const std::uint32_t duration = static_cast<std::uint32_t>(data.size()) / bpm;
    const int kept = static_cast<int>(duration) - c.periodUs * 10 / 1000;
    if (kept < c.minSeconds * 1000 || kept > c.maxSeconds * 1000) return false;
    const int frames = kept * 1000 / c.periodUs;
    const int perFrame = static_cast<int>(std::int64_t{f.nSamplesPerSec} * c.periodUs / 1000000);
    const int bands = static_cast<int>(c.filters.size()) - 1;
    Bank bank(c.filters, f.nSamplesPerSec, c.periodUs);
    FrontEnd fe(bands, frames, perFrame);
    const std::size_t skip = channel > 0 && channel < f.nChannels ? channel * f.wBitsPerSample / 8 : 0;
    for (std::size_t o = skip; o + 2 <= data.size(); o += f.nBlockAlign)
        fe.Feed(static_cast<short>(data[o] | (data[o + 1] << 8)), bank);

    p.frames = frames;
    p.step = 1, p.points = frames;
    if (c.maxPoints != 0 && c.maxPoints < frames) p.step = frames / c.maxPoints, p.points = c.maxPoints;
    p.y.assign(bands, std::vector<float>(p.points));
    p.energy.assign(bands + 1, 0.0f);
    for (int k = bands - 1; k >= 0; --k)
        for (int j = 0; j < p.points; ++j) {
            p.y[k][j] = fe.rings[k].Age(1 + j * p.step);
            p.energy[k] = AddSquare(p.energy[k], p.y[k][j]);
        }
    for (int j = 0; j < (p.points - 1) / 10 + 1; ++j) p.energy[bands] = AddSquare(p.energy[bands], p.y[0][10 * j]);
    return true;
}

class Reference {
public:
    Reference(const Config& c, std::vector<Pattern> patterns)
        : m_c(c), m_bank(c.filters, c.rate, c.periodUs),
          m_live(static_cast<int>(c.filters.size()) - 1, c.maxSeconds * 1000 * 1000 / c.periodUs,
                 static_cast<int>(std::int64_t{c.rate} * c.periodUs / 1000000)),
          m_patterns(std::move(patterns))
    {
    }

    // Thresholds as stored: the squared match threshold and the coarse one.
    void SetThresholds(float matchSq, float coarse) { m_thrSq = matchSq, m_coarse = coarse; }
    // As SetThreshold: every band's ratio must reach match^2.
    void SetThreshold(float match, float coarse) { SetThresholds(match * match, coarse); }
    // As MarkPosition: pattern i is held from the current frame on.
    void Mark(std::size_t i) { m_patterns[i].held = true, m_patterns[i].holdFrame = m_frame; }

    void Feed(short s)
    {
        ++m_samples;
        if (m_live.Feed(s, m_bank)) Compare();
    }
    void Feed(const std::vector<short>& input)
    {
        for (const short s : input) Feed(s);
    }
    const FrontEnd& Live() const { return m_live; }

    std::vector<Found> events;
    // Every frame that reached the coarse ratio: that ratio, and the
    // smallest fine ratio (-1 when a band failed before its ratio or below
    // the threshold).
    struct Tested {
        float coarse, fine;
    };
    std::vector<Tested> tested;
    int eventsOnCoarseBoundary = 0, eventsOnFineBoundary = 0;

private:
    void Compare()
    {
        ++m_frame;
        const int bands = static_cast<int>(m_live.rings.size());
        for (int i = static_cast<int>(m_patterns.size()) - 1; i >= 0; --i) {
            Pattern& p = m_patterns[i];
            if (p.held) {
                if (m_frame - p.holdFrame > p.frames) p.held = false;
                continue;
            }
            const int n = (p.points - 1) / 10 + 1;
            double sxx = 0, sxy = 0;
            for (int j = 0; j < n; ++j) {
                const double x = m_live.rings[0].Age(1 + j * 10 * p.step);
                sxx += x * x;
                sxy += x * p.y[0][10 * j];
            }
            if (sxy < 0) continue;
            double d = sxx * p.energy[bands];
            if (!(d > 0)) continue;
            float r = static_cast<float>(sxy * sxy / d);
            tested.push_back({r, -1.0f});
            const float coarseRatio = r;
            if (m_coarse > r) continue;
            float score = 2.0f;
            bool ok = true;
            for (int b = bands - 1; b >= 0 && ok; --b) {
                sxx = sxy = 0;
                for (int k = 0; k < p.points; ++k) {
                    const double x = m_live.rings[b].Age(1 + k * p.step);
                    sxx += x * x;
                    sxy += x * p.y[b][k];
                }
                d = sxx * p.energy[b];
                if (!(sxy > 0) || !(d > 0)) {
                    ok = false;
                    break;
                }
                r = static_cast<float>(sxy * sxy / d);
                score = std::min(score, r);
                ok = !(m_thrSq > r);
            }
            if (!ok) continue;
            tested.back().fine = score;
            eventsOnCoarseBoundary += coarseRatio == m_coarse;
            eventsOnFineBoundary += score == m_thrSq;
            if (m_c.suppress) p.held = true, p.holdFrame = m_frame;
            events.push_back({static_cast<unsigned short>(i), m_samples, score});
        }
    }

    Config m_c;
    Bank m_bank;
    FrontEnd m_live;
    std::vector<Pattern> m_patterns;
    float m_thrSq = 0, m_coarse = 0;
    long long m_frame = 0;
    unsigned long long m_samples = 0;
};

}  // namespace restated
