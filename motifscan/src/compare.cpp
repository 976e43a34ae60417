// The matching step: correlate each armed pattern with the live frames at
// its own step, ending at each completed frame.
//
// Frames are matched in batches of up to CMatchState::kBatch consecutive
// frames. For one pattern, the live points of consecutive frames sit next
// to each other in the history, so the sums of two frames share a vector
// (each lane its own left-to-right double sum: the same bits as one frame
// at a time), the loads are contiguous and the cache lines are reused by
// every frame of the batch. Patterns do not interact, and a pattern's hold
// depends only on its own matches, so the sums are formed first and the
// hold and the events are then applied frame by frame, highest index first
// within a frame: the events and their order are those of matching after
// every single frame.
#include <cstring>
#include <limits>

#include "match_state.h"
#include "motifscan.h"
#include "pattern_dsp.h"
#include "screen.h"

namespace {

typedef double v2d __attribute__((vector_size(16)));
typedef float v2f __attribute__((vector_size(8)));
constexpr int kBatch = CMatchState::kBatch;

// Sums for Groups vectors of consecutive frames: lane f reads
// oldest[f - k * stride] for k < count (count > 0) against y[k]. Pointers
// step back only while another point follows, so they never leave the
// history. Fully unrolled so that the accumulators stay in registers.
template <typename V, typename F, int Groups>
inline __attribute__((always_inline)) void SumFrames(const float* oldest, const double* y, int stride, int count,
                                                     double* sxx, double* sxy)
{
    constexpr int kLanes = sizeof(V) / sizeof(double);
    V xx[Groups], xy[Groups];
#pragma GCC unroll 4
    for (int m = 0; m < Groups; ++m) xx[m] = xy[m] = V{};
    const float* p = oldest;
    for (int k = 0;;) {
        V yy;
#pragma GCC unroll 4
        for (int l = 0; l < kLanes; ++l) yy[l] = y[k];
#pragma GCC unroll 4
        for (int m = 0; m < Groups; ++m) {
            F narrow;
            std::memcpy(&narrow, p + kLanes * m, sizeof narrow);
            const V x = __builtin_convertvector(narrow, V);
            xx[m] += x * x;
            xy[m] += x * yy;
        }
        if (++k == count) break;
        p -= stride;
    }
#pragma GCC unroll 4
    for (int m = 0; m < Groups; ++m) {
        std::memcpy(sxx + kLanes * m, &xx[m], sizeof xx[m]);
        std::memcpy(sxy + kLanes * m, &xy[m], sizeof xy[m]);
    }
}

template <int Pairs>
void CorrelateFrames(const float* oldest, const double* y, int stride, int count, double* sxx, double* sxy)
{
    SumFrames<v2d, v2f, Pairs>(oldest, y, stride, count, sxx, sxy);
}

#if defined(__x86_64__) || defined(__i386__)
#define MOTIFSCAN_X86_DISPATCH 1
typedef double v4d __attribute__((vector_size(32)));
typedef float v4f __attribute__((vector_size(16)));

// Four frames per 256-bit vector where the processor has AVX2; every lane
// is still a plain double sum, and nothing is contracted.
template <int Quads>
__attribute__((target("avx2"))) void CorrelateFramesWide(const float* oldest, const double* y, int stride, int count,
                                                         double* sxx, double* sxy)
{
    SumFrames<v4d, v4f, Quads>(oldest, y, stride, count, sxx, sxy);
}
#endif

// Sums for frames 0 .. frames - 1 of the batch (lanes beyond are scratch).
void Correlate(bool wide, int frames, const float* oldest, const double* y, int stride, int count, double* sxx,
               double* sxy)
{
#ifdef MOTIFSCAN_X86_DISPATCH
    if (wide) {
        if (frames <= 4)
            CorrelateFramesWide<1>(oldest, y, stride, count, sxx, sxy);
        else if (frames <= 8)
            CorrelateFramesWide<2>(oldest, y, stride, count, sxx, sxy);
        else
            CorrelateFramesWide<4>(oldest, y, stride, count, sxx, sxy);
        return;
    }
#else
    (void)wide;
#endif
    for (int first = 0; first < frames; first += 8) {
        const int n = frames - first;
        if (n <= 2)
            CorrelateFrames<1>(oldest + first, y, stride, count, sxx + first, sxy + first);
        else if (n <= 4)
            CorrelateFrames<2>(oldest + first, y, stride, count, sxx + first, sxy + first);
        else
            CorrelateFrames<4>(oldest + first, y, stride, count, sxx + first, sxy + first);
    }
}

// Of the frames in the mask, those whose coarse test may pass: sxy >= 0 and d = sxx * energy > 0,
// less those where threshold > float(sxy^2 / d) is certain without the
// division. `bound` is the threshold when it is a normal positive float,
// else -inf (no shortcut). The 2^-20 margin exceeds every rounding in this
// check and in the ratio (2^-53 per double operation, then float rounding,
// 2^-24), so no frame that would pass is dropped.
unsigned CoarseCandidates(const double* sxx, const double* sxy, unsigned frames, double energy, double bound)
{
    unsigned mask = 0;
    for (unsigned rest = frames; rest != 0; rest &= rest - 1) {
        const int f = __builtin_ctz(rest);
        const double d = sxx[f] * energy;
        const bool keep = (sxy[f] >= 0.0) & (d > 0.0) & !(bound * d > sxy[f] * sxy[f] * (1.0 + 0x1p-20));
        mask |= static_cast<unsigned>(keep) << f;
    }
    return mask;
}

}  // namespace

bool CMatchState::DetectWideVectors()
{
#ifdef MOTIFSCAN_X86_DISPATCH
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

int CMotifscan::Compare()
{
    CMatchState& ms = *m_match;
    const int frames = ms.pending;
    ms.pending = 0;
    const int patternCount = static_cast<unsigned short>(ms.patterns.size());
    if (frames == 0 || patternCount == 0) return 0;
    const long long lastFrame = ms.pendingFrame[frames - 1];
    const double bound = m_coarseThreshold >= std::numeric_limits<float>::min()
                             ? static_cast<double>(m_coarseThreshold)
                             : -std::numeric_limits<double>::infinity();
    ms.outcomes.resize(static_cast<std::size_t>(patternCount));  // within the reserved room
    if (!ms.BoundsCurrent(m_coarseThreshold, m_matchThresholdSq))
        ms.RefreshBounds(m_coarseThreshold, m_matchThresholdSq);

    // Sums and tests of every pattern over all pending frames. Patterns that
    // are held or passed are listed for the second pass, the others need
    // nothing there.
    std::vector<int>& active = ms.active;
    active.clear();
    double sxx[2 * kBatch], sxy[2 * kBatch];  // a kernel may fill whole vectors past the last frame
    const float* oldest0 = ms.Newest(0) - (frames - 1);
    for (int i = 0; i < patternCount; ++i) {
        const CMatchState::PatternView& v = ms.patterns[i];
        CMatchState::Outcome& out = ms.outcomes[i];
        out.passed = 0;
        if (v.held) active.push_back(i);
        // Not testable, or on hold through the whole batch (re-armed at
        // distance F + 1, tested from F + 2).
        if (!v.fits || (v.held && v.holdFrame + v.frames + 2 > lastFrame)) continue;

        // Coarse pre-test on band 0: the float screen first, then the exact
        // sums over the frames it leaves.
        unsigned screened = (1u << frames) - 1u;
        if (v.coarseBound > 0.0f)
            screened = ScreenFrames(ms.wide, frames, oldest0, v.coarseYf, v.coarseStep, v.coarseCount, v.coarseBound);
        unsigned passed = 0;
        if (screened != 0) {
            const int lo = __builtin_ctz(screened);
            const int span = 32 - __builtin_clz(screened) - lo;
            Correlate(ms.wide, span, oldest0 + lo, v.coarseY, v.coarseStep, v.coarseCount, sxx + lo, sxy + lo);
            const unsigned maybe = CoarseCandidates(sxx, sxy, screened, v.coarseEnergy, bound);
            for (unsigned rest = maybe; rest != 0; rest &= rest - 1) {
                const int f = __builtin_ctz(rest);
                const double d = sxx[f] * static_cast<double>(v.coarseEnergy);
                if (m_coarseThreshold > static_cast<float>(sxy[f] * sxy[f] / d)) continue;
                passed |= 1u << f;
                out.score[f] = 2.0f;
            }
        }

        // Fine test, highest band first; every band must pass.
        for (int b = m_bandCount - 1; b >= 0 && passed != 0; --b) {
            const float* newest = ms.Newest(b) - (frames - 1);
            const float fineBound = ms.FineBound(i, b);
            if (fineBound > 0.0f) {
                const int lo = __builtin_ctz(passed);
                const int span = 32 - __builtin_clz(passed) - lo;
                passed &= ScreenFrames(ms.wide, span, newest + lo, v.fineYf + static_cast<std::size_t>(b) * v.points,
                                       v.step, v.points, fineBound)
                          << lo;
                if (passed == 0) break;
            }
            // Exact sums only over the lanes from the first to the last frame
            // still passing.
            const int lo = __builtin_ctz(passed);
            const int span = 32 - __builtin_clz(passed) - lo;
            Correlate(ms.wide, span, newest + lo, v.fineY + static_cast<std::size_t>(b) * v.points, v.step, v.points,
                      sxx + lo, sxy + lo);
            for (int f = 0; f < frames; ++f) {
                if (!(passed >> f & 1u)) continue;
                const double d = sxx[f] * static_cast<double>(v.energy[b]);
                const float r = sxy[f] > 0.0 && d > 0.0 ? static_cast<float>(sxy[f] * sxy[f] / d) : -1.0f;
                if (r < 0.0f || !PassesMatch(r, v.matchThresholdSq))
                    passed &= ~(1u << f);
                else if (r < out.score[f])
                    out.score[f] = r;
            }
        }
        out.passed = passed;
        if (passed != 0 && !v.held) active.push_back(i);
    }

    // Holds and events, frame by frame, highest index first.
    int result = 0;
    for (int f = 0; f < frames; ++f) {
        const long long frameNumber = ms.pendingFrame[f];
        for (auto it = active.rbegin(); it != active.rend(); ++it) {
            const int i = *it;
            CMatchState::PatternView& v = ms.patterns[i];
            if (v.held) {
                // Distance in frames since the hold, not modulo the ring.
                if (frameNumber - v.holdFrame > v.frames) v.held = false;
                continue;
            }
            if (!(ms.outcomes[i].passed >> f & 1u)) continue;
            if (m_suppressRepeats) Hold(i, frameNumber);
            m_events.push_back(static_cast<unsigned short>(i));
            m_eventSamples.push_back(ms.pendingSamples[f]);
            m_eventScores.push_back(ms.outcomes[i].score[f]);
            result = 1;
        }
    }
    return result;
}
