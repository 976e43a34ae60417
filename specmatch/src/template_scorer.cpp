/*
 * Scores one template against each block of live frames and turns the scores into finds.
 * SumProducts multiplies the live band spectra held by the template's CTransformSize with the
 * template's stored spectra and sums them over the scored bands. Scratch::Inverse turns that sum
 * into correlations over time, and ScoreBlock divides them by the live patches' spread taken from
 * CWindowSums. ScoreBlock then clamps each score, raises it to the exponent and hands each one to
 * Step, which holds it until its successor arrives so Decide can judge it. The transform size and
 * the window sums must already hold the block.
 */
#include "template_scorer.h"

#include <algorithm>
#include <cmath>

namespace specmatch {

namespace {

// acc = sum over the scored bands of X_b * conj(T_b), two bands per pass to
// halve the accumulator traffic. Each bin keeps its own order of additions.
void SumProducts(const TemplateState& t, float* __restrict ar, float* __restrict ai) {
    const CTransformSize& size = *t.size;
    const unsigned bins = size.Bins();
    const std::size_t row = size.SplitRow();
    const std::vector<unsigned>& scored = t.spectrum->bands;
    const std::size_t bands = scored.size();
    for (unsigned k = 0; k < bins; ++k) ar[k] = ai[k] = 0.0f;
    std::size_t b = 0;
    for (; b + 2 <= bands; b += 2) {
        const float* __restrict xr0 = size.Re(scored[b]);
        const float* __restrict xi0 = size.Im(scored[b]);
        const float* __restrict xr1 = size.Re(scored[b + 1]);
        const float* __restrict xi1 = size.Im(scored[b + 1]);
        // Template rows are indexed by position in the scored list, while live rows are indexed by
        // band number; both refer to the same band scored[b].
        const float* __restrict tr0 = t.spectrum->re.get() + b * row;
        const float* __restrict ti0 = t.spectrum->im.get() + b * row;
        const float* __restrict tr1 = tr0 + row;
        const float* __restrict ti1 = ti0 + row;
        for (unsigned k = 0; k < bins; ++k) {
            // (xr + i xi)(tr - i ti) gives xr tr + xi ti and xi tr - xr ti, so the stored template
            // is conjugated here by sign alone, and the inverse yields a correlation rather than a
            // convolution.
            ar[k] += (xr0[k] * tr0[k] + xi0[k] * ti0[k]) + (xr1[k] * tr1[k] + xi1[k] * ti1[k]);
            ai[k] += (xi0[k] * tr0[k] - xr0[k] * ti0[k]) + (xi1[k] * tr1[k] - xr1[k] * ti1[k]);
        }
    }
    // With an odd number of scored bands, the last one is left over from the paired loop.
    for (; b < bands; ++b) {
        const float* __restrict xr = size.Re(scored[b]);
        const float* __restrict xi = size.Im(scored[b]);
        const float* __restrict tr = t.spectrum->re.get() + b * row;
        const float* __restrict ti = t.spectrum->im.get() + b * row;
        for (unsigned k = 0; k < bins; ++k) {
            ar[k] += xr[k] * tr[k] + xi[k] * ti[k];
            ai[k] += xi[k] * tr[k] - xr[k] * ti[k];
        }
    }
}

void Decide(TemplateState& t, float next) {
    const float r = t.pending;
    if (CSpecMatch::IsPeak(t.before, r, next) && CSpecMatch::PassesThreshold(r, t.threshold) &&
        t.pendingFrame >= t.holdEnd) {
        t.found.push_back({t.pendingFrame, r});
        // A find opens a hold of one template length: a find at frame 100 with M = 40 blocks any
        // further find before frame 140.
        t.holdEnd = t.pendingFrame + t.frames;
    }
}

// The first score of a stream is only stored, and `before` keeps the 0 that ResetStream set; each
// later score decides its predecessor and then shifts it into `before`.
void Step(TemplateState& t, std::uint64_t frame, float r) {
    if (t.hasPending) {
        Decide(t, r);
        t.before = t.pending;
    }
    t.pending = r;
    t.pendingFrame = frame;
    t.hasPending = true;
}

}  // namespace

void TemplateState::ResetStream() {
    before = pending = 0.0f;
    hasPending = false;
    pendingFrame = holdEnd = 0;
    found.clear();
}

void Scratch::Size(unsigned maxN, unsigned blockFrames) {
    // Holds N/2 + 1 complex bins; products holds the same bins interleaved, 2 * (maxN/2 + 1) <=
    // maxN + 2 floats.
    re = AllocFloats(maxN / 2 + 1);
    im = AllocFloats(maxN / 2 + 1);
    products = AllocFloats(maxN + 2);
    out = AllocFloats(maxN);
    scores.assign(blockFrames, 0.0f);
    sum.assign(blockFrames, 0.0);
    squares.assign(blockFrames, 0.0);
    weighted.assign(blockFrames, 0.0);
    banded.assign(blockFrames, 0.0);
    // The old plans were made on the arrays just replaced, so they are dropped and remade on first
    // use.
    inverses.clear();
}

void Scratch::Inverse(unsigned n) {
    float* __restrict to = products.get();
    for (unsigned k = 0; k <= n / 2; ++k) {
        to[2 * k] = re[k];
        to[2 * k + 1] = im[k];
    }
    // Plans are reused by length, so each thread makes at most one plan per transform length.
    for (auto& [length, plan] : inverses)
        if (length == n) return fftwf_execute(plan.get());
    inverses.emplace_back(n, PlanInverse(int(n), products.get(), out.get()));
    fftwf_execute(inverses.back().second.get());
}

void ScoreBlock(TemplateState& t, unsigned short index, Scratch& scratch, const CWindowSums& sums, std::uint64_t first,
                unsigned q, ISpecScoreSink* sink) {
    SumProducts(t, scratch.re.get(), scratch.im.get());
    const unsigned n = t.size->N();
    scratch.Inverse(n);

    const unsigned m = t.frames;
    double* __restrict sum = scratch.sum.data();
    double* __restrict squares = scratch.squares.data();
    std::fill_n(sum, q, 0.0);
    std::fill_n(squares, q, 0.0);
    double* __restrict weighted = scratch.weighted.data();
    double* __restrict banded = scratch.banded.data();
    std::fill_n(weighted, q, 0.0);
    std::fill_n(banded, q, 0.0);
    for (std::size_t k = 0; k < t.spectrum->bands.size(); ++k)
        sums.AddWindows(t.spectrum->bands[k], first, q, m, t.spectrum->bandMeans[k], sum, squares, weighted, banded);
    // The number of values in one live patch: M frames times the scored bands.
    const double values = double(m) * double(t.spectrum->bands.size());
    // Output k holds the patch that starts k frames into the history; the
    // block's patches end at its q newest frames.
    const float* corr = scratch.out.get() + (n - m - q + 1);
    for (unsigned i = 0; i < q; ++i) {
        float r = 0.0f;
        // Until m frames have been pushed, the patch ending at first + i would reach before the
        // stream's start, so it scores 0.
        if (first + i + 1 >= m) {
            // Sum of squares minus count times mean squared gives the live patch's summed squared
            // deviation.
            const double spread = squares[i] - sum[i] * sum[i] / values;
            // A flat live patch (silence at the floor) has nothing to match;
            // a quiet sound in PCEN values of a few thousandths still does.
            if (spread > 1e-9 * values) {
                // The FFTW inverse is unnormalised, hence the division by n. Since the template
                // values are centred and of unit norm, dot / sqrt(spread) is the Pearson r.
                const double dot = double(corr[i]) / n;
                double c = dot / std::sqrt(spread);
                if (t.spectrum->bandCentred) {
                    // Each band about its own mean: a level profile across
                    // the bands alone (music's tilt) no longer correlates.
                    const double within = squares[i] - banded[i];
                    // `weighted` sums each template band mean times the live band sum, so dot -
                    // weighted is the dot product with the band-centred template. It is divided by
                    // both band-centred norms; taking the lower r means both measures must agree.
                    const double centred = within > 1e-9 * values
                                               ? (dot - weighted[i]) / (t.spectrum->centredNorm * std::sqrt(within))
                                               : 0.0;
                    c = std::min(c, centred);
                }
                // Negative r scores 0 and r of at least 1 scores 1, so every score lies in 0..1;
                // pow is skipped for exponent 1.
                r = c <= 0.0 ? 0.0f : c >= 1.0 ? 1.0f : t.exponent == 1.0f ? float(c) : std::pow(float(c), t.exponent);
            }
        }
        scratch.scores[i] = r;
    }
    if (sink) sink->Scores(index, first, scratch.scores.data(), q);
    // The sink sees all q scores, but only the frames before the newest are decided now.
    for (unsigned i = 0; i < q; ++i) Step(t, first + i, scratch.scores[i]);
}

void FinishStream(TemplateState& t) {
    // -1 lies below every score, so the newest frame is judged against a successor lower than
    // itself.
    if (t.hasPending) Decide(t, -1.0f);
    t.hasPending = false;
}

}  // namespace specmatch
