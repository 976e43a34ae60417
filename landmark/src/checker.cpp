/*
 * Builds and scores stretched mel templates of learnt samples against incoming mel rows.
 * CTemplateCache keeps one slot per sample and stretch: callers mark slots with Want during a
 * round, then Ready prepares the newly wanted ones, possibly across threads, and evicts older ones
 * over the byte budget before starting the next round. Prepare resamples a sample's quantised
 * cells in time and frequency, then builds a mean-centred unit-norm template and a second one over
 * its above-median cells. Check slides a template around an offset with Score, Background finds
 * the best score at nearby shifts, and Contrasted discounts a score by that background, scaled by
 * template length.
 */
#include "checker.h"

#include <algorithm>
#include <cmath>

#include "quad.h"
#include "rank_select.h"

namespace landmark {

CTemplateCache::CTemplateCache(const CFrameAnalyser& analyser, std::size_t budget) : m_budget(budget) {
    // Precomputes, per stretch and band, the two neighbouring source bands and the blend between
    // them; for example a source position of 10.3 gives low 10, weight 0.3.
    for (unsigned s = 0; s < kStretches; ++s) {
        // Played slower by the stretch, the input's band b holds what the
        // sample had at the stretch times its frequency.
        m_bandSource[s].resize(kMelBands);
        for (unsigned b = 0; b < kMelBands; ++b) {
            const float at = analyser.BandAt(analyser.BandCentre(b) * kStretch[s]);
            // Capping low at kMelBands - 2 keeps low + 1 inside the row; BandAt can return 95,
            // which becomes low 94 with weight 1.
            const unsigned low = std::min(unsigned(at), kMelBands - 2);
            m_bandSource[s][b] = {low, at - float(low)};
        }
    }
}

void CTemplateCache::Reset(std::size_t samples) {
    m_kept.clear();
    // Slot index is sample * kStretches + stretch, the same index Want and PreparePart use.
    m_kept.resize(samples * kStretches);
    m_new.clear();
    m_held.clear();
    m_bytes = 0;
}

void CTemplateCache::Want(unsigned sample, unsigned stretch) {
    const std::size_t i = std::size_t(sample) * kStretches + stretch;
    Slot& slot = m_kept[i];
    // A second Want for the same slot in one round returns here, so a slot is queued at most once
    // per round.
    if (slot.wanted == m_round) return;
    slot.wanted = m_round;
    if (!slot.prepared) m_new.push_back(i);
}

struct PrepareWork {
    CTemplateCache* cache;
    const Learnt* learnt;
    unsigned parts;
};

void CTemplateCache::PreparePart(void* ctx, unsigned part) {
    const PrepareWork& w = *static_cast<PrepareWork*>(ctx);
    CTemplateCache& c = *w.cache;
    // Parts take every parts-th queued slot, each with its own scratch vector, so no two parts
    // write the same template or scratch.
    for (std::size_t k = part; k < c.m_new.size(); k += w.parts) {
        const std::size_t i = c.m_new[k];
        c.Prepare(*w.learnt->samples[i / kStretches], unsigned(i % kStretches), *c.m_kept[i].prepared,
                  c.m_scratch[part]);
    }
}

void CTemplateCache::Ready(const Learnt& learnt, ILandmarkParallel* parallel, unsigned parts) {
    if (!m_new.empty()) {
        // Parts are clamped to between 1 and the number of new slots; 8 parts for 3 new templates
        // run as 3.
        parts = unsigned(std::min<std::size_t>(std::max(1u, parts), m_new.size()));
        if (m_scratch.size() < parts) m_scratch.resize(parts);
        // Templates are allocated here, before any part runs, so the workers only fill objects
        // that already exist and never change m_kept itself.
        for (std::size_t i : m_new) m_kept[i].prepared = std::make_unique<PreparedTemplate>();
        PrepareWork work{this, &learnt, parts};
        if (parallel && parts > 1)
            parallel->Run(parts, &CTemplateCache::PreparePart, &work);
        else
            for (unsigned p = 0; p < parts; ++p) PreparePart(&work, p);
        for (std::size_t i : m_new) {
            m_bytes += m_kept[i].prepared->Bytes();
            m_held.push_back(i);
        }
        m_new.clear();
    }
    // Oldest-wanted templates go first; a template wanted in this round is never dropped, so
    // m_bytes can stay above the budget.
    if (m_bytes > m_budget) {
        std::sort(m_held.begin(), m_held.end(),
                  [this](std::size_t a, std::size_t b) { return m_kept[a].wanted < m_kept[b].wanted; });
        std::size_t dropped = 0;
        while (dropped < m_held.size() && m_bytes > m_budget && m_kept[m_held[dropped]].wanted < m_round) {
            Slot& slot = m_kept[m_held[dropped++]];
            m_bytes -= slot.prepared->Bytes();
            slot.prepared.reset();
        }
        m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(dropped));
    }
    // Wants made after this count toward the next round, which is why eviction compares against
    // m_round before the increment.
    ++m_round;
}

std::size_t CTemplateCache::Bytes() const {
    // An estimate: it counts 8 bytes per queued or held index and scratch vectors by capacity.
    std::size_t n = m_bytes + m_kept.capacity() * sizeof(Slot) + (m_new.capacity() + m_held.capacity()) * 8;
    for (const std::vector<std::uint32_t>& s : m_scratch) n += s.capacity() * 4;
    return n;
}

void CTemplateCache::Prepare(const SampleModel& sample, unsigned stretch, PreparedTemplate& p,
                             std::vector<std::uint32_t>& scratch) const {
    const float s = kStretch[stretch];
    // Stretched length rounds to nearest and is at least 1; 100 frames at stretch 1.015 give
    // lround(101.5) = 102.
    const unsigned frames = std::max(1u, unsigned(std::lround(sample.frames * double(s))));
    p.frames = frames;
    p.all.resize(std::size_t(frames) * kMelBands);
    const std::vector<BandSource>& source = m_bandSource[stretch];
    // Each sample frame is moved to the stretched bands once (a frame's
    // bands come from its two nearest sample frames, which the next
    // frames share), kept by the frame's parity.
    float spread[2][kMelBands];
    unsigned spreadFrame[2] = {~0u, ~0u};
    const auto bands = [&](unsigned at) -> const float* {
        float* row = spread[at & 1];
        // Neighbouring source frames j0 and j0 + 1 differ in parity, so both stay cached while
        // consecutive output frames reuse them.
        if (spreadFrame[at & 1] == at) return row;
        spreadFrame[at & 1] = at;
        const std::uint8_t* r = sample.cells.data() + std::size_t(at) * kMelBands;
        for (unsigned b = 0; b < kMelBands; ++b) {
            const BandSource& bs = source[b];
            row[b] = (1.0f - bs.weight) * r[bs.low] + bs.weight * r[bs.low + 1];
        }
        return row;
    };
    for (unsigned j = 0; j < frames; ++j) {
        // Output frame j reads source position j / s, held at the last frame, so the tail repeats
        // the final frame instead of reading past it.
        const double u = std::min(double(j) / s, double(sample.frames - 1));
        const unsigned j0 = unsigned(u), j1 = std::min(j0 + 1, sample.frames - 1);
        const float wt = float(u - j0);
        const float* a = bands(j0);
        const float* c = bands(j1);
        float* out = p.all.data() + std::size_t(j) * kMelBands;
        for (unsigned b = 0; b < kMelBands; ++b) out[b] = ((1.0f - wt) * a[b] + wt * c[b]) * sample.scale;
    }
    // Strong cells: the upper half of the template's values.
    const std::size_t n = p.all.size();
    // Cells strictly above the rank n / 2 value are strong, so ties at the median are left out of
    // the mask.
    const float median = ValueOfRank(p.all, n / 2, scratch);
    p.mask.resize(n);
    p.strong.resize(n);
    double sum = 0.0, strongSum = 0.0, strongCount = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        p.mask[i] = p.all[i] > median ? 1.0f : 0.0f;
        sum += p.all[i];
        strongSum += p.mask[i] * p.all[i];
        strongCount += p.mask[i];
    }
    const double mean = sum / n, strongMean = strongCount > 0 ? strongSum / strongCount : 0.0;
    double norm = 0.0, strongNorm = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // The strong template sums to zero over its mask, so its dot product with input needs no
        // separate input mean.
        p.strong[i] = float(p.mask[i] * (p.all[i] - strongMean));
        p.all[i] = float(p.all[i] - mean);
        norm += double(p.all[i]) * p.all[i];
        strongNorm += double(p.strong[i]) * p.strong[i];
    }
    // A flat template has zero norm and gets scale 0, which makes every later correlation against
    // it 0.
    const float a = norm > 0 ? float(1.0 / std::sqrt(norm)) : 0.0f;
    const float b = strongNorm > 0 ? float(1.0 / std::sqrt(strongNorm)) : 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        p.all[i] *= a;
        p.strong[i] *= b;
    }
    p.strongCount = strongCount;
}

// Lane l holds the sum of bands l, l + 8, l + 16 and so on; lanes 8 to 15 hold the same for
// squares, the layout Score reads from rows.Lanes.
void RowLanes(const float* row, float* lanes) {
    static_assert(kRowLanes == 8 && kMelBands % kRowLanes == 0, "bands fill whole lanes, two quads");
    Quad a0 = {}, a1 = {}, aa0 = {}, aa1 = {};
    for (unsigned k = 0; k < kMelBands; k += kRowLanes) {
        const Quad v0 = LoadQuad(row + k), v1 = LoadQuad(row + k + 4);
        a0 += v0;
        a1 += v1;
        aa0 += v0 * v0;
        aa1 += v1 * v1;
    }
    StoreQuad(lanes, a0);
    StoreQuad(lanes + 4, a1);
    StoreQuad(lanes + kRowLanes, aa0);
    StoreQuad(lanes + kRowLanes + 4, aa1);
}

namespace {

// Both correlations at one alignment: `half` averages frames t and t + 1.
// Sums in kRowLanes independent lanes; the lanes are added in one fixed
// order. A whole frame's own sums come made with its row.
float Score(const PreparedTemplate& p, const IMelRows& rows, std::int64_t start, bool half) {
    constexpr unsigned kLanes = kRowLanes;
    double sx = 0, sxx = 0, sxt = 0, mx = 0, mxx = 0, mxt = 0;
    alignas(32) float x[kMelBands];
    float own[2 * kLanes];
    for (unsigned j = 0; j < p.frames; ++j) {
        const float* r0 = rows.Row(start + j);
        const float* xs = r0;
        const float* lanes = own;
        if (half) {
            // The half-frame case reads one row past the template's length, which is why Check
            // requires frames + 1 rows for it.
            const float* r1 = rows.Row(start + j + 1);
            for (unsigned b = 0; b < kMelBands; ++b) x[b] = 0.5f * (r0[b] + r1[b]);
            xs = x;
            RowLanes(x, own);
        } else {
            lanes = rows.Lanes(start + j);
        }
        const float* t = p.all.data() + std::size_t(j) * kMelBands;
        const float* ts = p.strong.data() + std::size_t(j) * kMelBands;
        const float* m = p.mask.data() + std::size_t(j) * kMelBands;
        Quad at[2] = {}, b[2] = {}, bb[2] = {}, bt[2] = {};
        for (unsigned k = 0; k < kMelBands; k += kLanes)
            for (unsigned h = 0; h < 2; ++h) {
                const unsigned i = k + 4 * h;
                const Quad v = LoadQuad(xs + i);
                at[h] += v * LoadQuad(t + i);
                const Quad y = LoadQuad(m + i) * v;
                b[h] += y;
                bb[h] += y * v;
                bt[h] += v * LoadQuad(ts + i);
            }
        float sums[4][kLanes];
        for (unsigned h = 0; h < 2; ++h) {
            StoreQuad(sums[0] + 4 * h, at[h]);
            StoreQuad(sums[1] + 4 * h, b[h]);
            StoreQuad(sums[2] + 4 * h, bb[h]);
            StoreQuad(sums[3] + 4 * h, bt[h]);
        }
        for (unsigned l = 0; l < kLanes; ++l) {
            sx += lanes[l], sxx += lanes[kLanes + l], sxt += sums[0][l];
            mx += sums[1][l], mxx += sums[2][l], mxt += sums[3][l];
        }
    }
    const double n = double(p.frames) * kMelBands;
    // Since the template is centred with unit norm, sxt over the root of the input's summed
    // squared deviation is a Pearson correlation; rStrong is the same over masked cells only.
    const double varAll = sxx - sx * sx / n;
    const double varStrong = p.strongCount > 0 ? mxx - mx * mx / p.strongCount : 0.0;
    const double rAll = varAll > 1e-12 ? sxt / std::sqrt(varAll) : 0.0;
    const double rStrong = varStrong > 1e-12 ? mxt / std::sqrt(varStrong) : 0.0;
    // Negative correlations count as 0, so the score lies between 0 and 1.
    return float(0.5 * (std::max(0.0, rAll) + std::max(0.0, rStrong)));
}

}  // namespace

Checked Check(const PreparedTemplate& p, std::int64_t offset, int reach, const IMelRows& rows, std::int64_t first,
              std::int64_t end) {
    Checked best;
    best.frames = p.frames;
    bool any = false;
    std::int64_t bestStart = 0;
    for (std::int64_t d = -reach; d <= reach; ++d) {
        const std::int64_t start = offset + d;
        // Alignments whose rows fall outside first to end are skipped; if none fit, the result
        // keeps only its frame count.
        if (start < first || start + p.frames > end) continue;
        const float r = Score(p, rows, start, false);
        // Strict comparison keeps the earliest start among equal scores.
        if (!any || r > best.score) {
            best.score = r;
            bestStart = start;
            any = true;
        }
    }
    if (!any) return best;
    best.startFrame = double(bestStart);
    // Half a frame either side.
    for (std::int64_t start : {bestStart - 1, bestStart}) {
        if (start < first || start + p.frames + 1 > end) continue;
        const float r = Score(p, rows, start, true);
        if (r > best.score) {
            best.score = r;
            best.startFrame = start + 0.5;
        }
    }
    return best;
}

float Background(const PreparedTemplate& p, std::int64_t start, const IMelRows& rows, std::int64_t first,
                 std::int64_t end) {
    float most = 0.0f;
    // Tries shifts on both sides of start; with no shift in range the background is 0.
    for (int d = kContrastNear; d <= kContrastFar; d += kContrastStep)
        for (const std::int64_t at : {start - d, start + d})
            if (at >= first && at + p.frames <= end) most = std::max(most, Score(p, rows, at, false));
    return most;
}

float ContrastWeight(unsigned frames, bool slid) {
    const unsigned none = slid ? kSlidContrastNone : kContrastNone;
    // Weight falls linearly from 1 at kContrastFull frames to 0 at the cutoff; a length halfway
    // between gets 0.5.
    if (frames <= kContrastFull) return 1.0f;
    if (frames >= none) return 0.0f;
    return float(none - frames) / float(none - kContrastFull);
}

float Contrasted(float score, float background, unsigned frames, bool slid) {
    const double b = double(ContrastWeight(frames, slid)) * background;
    // A background that reaches the full score leaves nothing, so the result is 0.
    if (b >= 1.0) return 0.0f;
    // Rescales what is left above the background: score 0.8 with b 0.5 gives 0.6, and a score of 1
    // stays 1.
    return float(std::max(0.0, (score - b) / (1.0 - b)));
}

}  // namespace landmark
