// Two-lane filter bank for the block path.
#include "band_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Lanes of two doubles, one band per lane, are shared with the header's Biquad so the state can be
// copied straight in and out of Pair.
typedef CBandLanes::Lanes Lanes;
// Two floats: the narrowing target that rounds each double lane to float precision.
typedef float FloatLanes __attribute__((vector_size(8)));
// The same 16 bytes as Lanes, read as two 64-bit integers so the sign bits can be cleared with a
// bitwise AND.
typedef long long MaskLanes __attribute__((vector_size(16)));

// Copies f's five coefficients and its two-sample input and output history into one lane (0 or 1);
// StoreLane brings back only the history, since Step never changes the coefficients.
void LoadLane(CBandLanes::Biquad& q, int lane, const CIIR& f)
{
    q.b0[lane] = f.m_b0;
    q.b1[lane] = f.m_b1;
    q.b2[lane] = f.m_b2;
    q.a1[lane] = f.m_a1;
    q.a2[lane] = f.m_a2;
    q.x1[lane] = f.m_x1;
    q.x2[lane] = f.m_x2;
    q.y1[lane] = f.m_y1;
    q.y2[lane] = f.m_y2;
}

// Lanes hold float values widened exactly, so narrowing is exact too.
void StoreLane(const CBandLanes::Biquad& q, int lane, CIIR& f)
{
    f.m_x1 = static_cast<float>(q.x1[lane]);
    f.m_x2 = static_cast<float>(q.x2[lane]);
    f.m_y1 = static_cast<float>(q.y1[lane]);
    f.m_y2 = static_cast<float>(q.y2[lane]);
}

// y = b0*x + b1*x1 + b2*x2 - a1*y1 - a2*y2, accumulated in this order in double for each lane;
// reordering the terms would change the rounding and break bit equality with the scalar filter.
inline Lanes Step(CBandLanes::Biquad& q, Lanes x)
{
    Lanes acc = q.b0 * x;
    acc += q.b1 * q.x1;
    acc += q.b2 * q.x2;
    acc -= q.a1 * q.y1;
    acc -= q.a2 * q.y2;
    // Round each lane to float, as the scalar step does.
    const Lanes y = __builtin_convertvector(__builtin_convertvector(acc, FloatLanes), Lanes);
    // x2 must take the old x1 before x1 is overwritten, and likewise for y; in the other order the
    // older sample would be lost.
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = y;
    return y;
}

// Signed little-endian 16-bit sample i: bytes 0xFF, 0xFF give -1, and 0x00, 0x80 give -32768. i is
// widened to long first, so i * stride cannot overflow int.
inline double SampleAt(const unsigned char* data, int i, int stride)
{
    const unsigned char* p = data + static_cast<long>(i) * stride;
    return static_cast<short>(static_cast<unsigned short>(p[0] | (p[1] << 8)));
}

// Band filter, rectifier, envelope smoother.
inline void StepPair(CBandLanes::Biquad& band, CBandLanes::Biquad& envelope, double s)
{
    // Clearing bit 63 of each double drops its sign, so -0.5 becomes 0.5; this is the rectifier.
    const MaskLanes absMask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    // Both lanes get the same sample, and each filters it with its own band's coefficients.
    const Lanes y = Step(band, Lanes{s, s});
    Step(envelope, reinterpret_cast<Lanes>(reinterpret_cast<MaskLanes>(y) & absMask));
}

void RunPair(CBandLanes::Pair& pair, const unsigned char* data, int count, int stride)
{
    // Local copies let the state stay in registers for the whole block; it is written back once at
    // the end.
    CBandLanes::Biquad band = pair.band;
    CBandLanes::Biquad envelope = pair.envelope;
    for (int i = 0; i < count; ++i) StepPair(band, envelope, SampleAt(data, i, stride));
    pair.band = band;
    pair.envelope = envelope;
}

// RunPair with the envelopes of frame ends written out: out[f * outStride]
// (and [+ 1] for the second lane when `Both`). One loop with a phase
// counter, not a loop per frame: leaving and entering an inner loop every
// frame made the compiler widen the rounded outputs again at each entry,
// and the extra conversions on the recurrence's port cost about a sixth of
// the loop's time.
template <bool Both>
int RunPairFrames(CBandLanes::Pair& pair, const unsigned char* data, int count, int stride, int firstRun, int perFrame,
                  float* out, int outStride)
{
    CBandLanes::Biquad band = pair.band;
    CBandLanes::Biquad envelope = pair.envelope;
    int frames = 0;
    // With perFrame 4 and firstRun 1, phase starts at 3, so the first sample (index 0 = firstRun -
    // 1) ends a frame, and then samples 4, 8 and so on do.
    int phase = perFrame - firstRun;  // a frame ends when it reaches perFrame
    const unsigned char* p = data;
    for (int i = 0; i < count; ++i, p += stride) {
        // p has already been advanced to sample i, so the index is 0.
        StepPair(band, envelope, SampleAt(p, 0, stride));
        if (++phase == perFrame) {
            phase = 0;
            float* at = out + static_cast<long>(frames) * outStride;
            // y1 now holds the envelope output of the sample just run.
            at[0] = static_cast<float>(envelope.y1[0]);
            // When Both is false the second lane is the spare of an odd band count; writing it
            // would land on the next frame's band 0.
            if (Both) at[1] = static_cast<float>(envelope.y1[1]);
            ++frames;
        }
    }
    pair.band = band;
    pair.envelope = envelope;
    // Every pair sees the same count, firstRun and perFrame, so this count is the same for each of
    // them.
    return frames;
}

#if defined(__x86_64__) || defined(__i386__)
#define MOTIFSCAN_LANES_X86 1
// Four doubles: one pair's two lanes in 0 and 1 and the other pair's in 2 and 3, which needs AVX.
typedef double WideLanes __attribute__((vector_size(32)));
typedef long long WideMaskLanes __attribute__((vector_size(32)));

struct WideBiquad {
    WideLanes b0, b1, b2, a1, a2;
    WideLanes x1, x2, y1, y2;
};

__attribute__((target("avx"))) inline WideLanes Join(Lanes p, Lanes q) { return WideLanes{p[0], p[1], q[0], q[1]}; }

// Lanes 0, 1 from a, lanes 2, 3 from b.
__attribute__((target("avx"))) inline WideBiquad Join(const CBandLanes::Biquad& a, const CBandLanes::Biquad& b)
{
    return {Join(a.b0, b.b0), Join(a.b1, b.b1), Join(a.b2, b.b2), Join(a.a1, b.a1), Join(a.a2, b.a2),
            Join(a.x1, b.x1), Join(a.x2, b.x2), Join(a.y1, b.y1), Join(a.y2, b.y2)};
}

// Only the history goes back, because WideStep leaves the coefficients unchanged.
__attribute__((target("avx"))) inline void Split(const WideBiquad& w, CBandLanes::Biquad& a, CBandLanes::Biquad& b)
{
    a.x1 = Lanes{w.x1[0], w.x1[1]};
    a.x2 = Lanes{w.x2[0], w.x2[1]};
    a.y1 = Lanes{w.y1[0], w.y1[1]};
    a.y2 = Lanes{w.y2[0], w.y2[1]};
    b.x1 = Lanes{w.x1[2], w.x1[3]};
    b.x2 = Lanes{w.x2[2], w.x2[3]};
    b.y1 = Lanes{w.y1[2], w.y1[3]};
    b.y2 = Lanes{w.y2[2], w.y2[3]};
}

// The same arithmetic, in the same order, as Step for each lane, so the results match Step bit for
// bit.
__attribute__((target("avx"))) inline WideLanes WideStep(WideBiquad& q, WideLanes x)
{
    WideLanes acc = q.b0 * x;
    acc += q.b1 * q.x1;
    acc += q.b2 * q.x2;
    acc -= q.a1 * q.y1;
    acc -= q.a2 * q.y2;
    // Round each lane to float and widen back, one instruction each way.
    const WideLanes y = reinterpret_cast<WideLanes>(_mm256_cvtps_pd(_mm256_cvtpd_ps(reinterpret_cast<__m256d>(acc))));
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = y;
    return y;
}

__attribute__((target("avx"))) void RunPairsWide(CBandLanes::Pair& a, const unsigned char* dataA, int strideA,
                                                 CBandLanes::Pair& b, const unsigned char* dataB, int strideB,
                                                 int count)
{
    WideBiquad band = Join(a.band, b.band), envelope = Join(a.envelope, b.envelope);
    const WideMaskLanes absMask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL,
                                   0x7fffffffffffffffLL};
    for (int i = 0; i < count; ++i) {
        // Each recording's sample feeds both lanes of its own pair.
        const double sa = SampleAt(dataA, i, strideA), sb = SampleAt(dataB, i, strideB);
        const WideLanes y = WideStep(band, WideLanes{sa, sa, sb, sb});
        WideStep(envelope, reinterpret_cast<WideLanes>(reinterpret_cast<WideMaskLanes>(y) & absMask));
    }
    Split(band, a.band, b.band);
    Split(envelope, a.envelope, b.envelope);
}
#endif

}  // namespace

// One pair per two bands, rounded up: 5 bands give 3 pairs, and lane 1 of pair 2 is spare. The
// frame table holds kFrames rows of bandCount floats.
void CBandLanes::Resize(int bandCount)
{
    m_bandCount = bandCount;
    m_pairs.resize(static_cast<size_t>((bandCount + 1) / 2));
    m_frameEnvelopes.resize(static_cast<size_t>(kFrames) * static_cast<size_t>(bandCount));
    m_frameChanges.resize(static_cast<size_t>(bandCount));
}

// Call after Resize; both arrays need m_bandCount entries. Spare lanes get a default CIIR, so they
// run on defined values.
void CBandLanes::Load(const CIIR* bandFilters, const CIIR* envelopeFilters)
{
    const CIIR passThrough;  // spare lane of an odd band count
    for (size_t k = 0; k < m_pairs.size(); ++k) {
        for (int lane = 0; lane < 2; ++lane) {
            const int b = static_cast<int>(2 * k) + lane;
            LoadLane(m_pairs[k].band, lane, b < m_bandCount ? bandFilters[b] : passThrough);
            LoadLane(m_pairs[k].envelope, lane, b < m_bandCount ? envelopeFilters[b] : passThrough);
        }
    }
}

// Band b lives in lane b % 2 of pair b / 2; the spare lane is not stored.
void CBandLanes::Store(CIIR* bandFilters, CIIR* envelopeFilters) const
{
    for (int b = 0; b < m_bandCount; ++b) {
        StoreLane(m_pairs[b / 2].band, b % 2, bandFilters[b]);
        StoreLane(m_pairs[b / 2].envelope, b % 2, envelopeFilters[b]);
    }
}

// Pairs never share state, so each one runs the whole block in turn.
void CBandLanes::Run(const unsigned char* data, int count, int stride)
{
    for (Pair& pair : m_pairs) RunPair(pair, data, count, stride);
}

int CBandLanes::RunFrames(const unsigned char* data, int count, int stride, int firstRun, int perFrame)
{
    int frames = 0;
    for (size_t k = 0; k < m_pairs.size(); ++k) {
        const int first = static_cast<int>(2 * k);
        // Pair k's bands start at column 2k, and each row is m_bandCount floats wide.
        float* out = m_frameEnvelopes.data() + first;
        frames = first + 1 < m_bandCount
                     ? RunPairFrames<true>(m_pairs[k], data, count, stride, firstRun, perFrame, out, m_bandCount)
                     : RunPairFrames<false>(m_pairs[k], data, count, stride, firstRun, perFrame, out, m_bandCount);
    }
    return frames;
}

// y1 of the envelope lane is its most recent output.
float CBandLanes::Envelope(int band) const { return static_cast<float>(m_pairs[band / 2].envelope.y1[band % 2]); }

void CBandLanes::RunBeside(CBandLanes& a, const unsigned char* dataA, int strideA, CBandLanes& b,
                           const unsigned char* dataB, int strideB, int count)
{
#ifdef MOTIFSCAN_LANES_X86
    // Static, so the CPU is checked only once.
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) {
        // Pair k of b is indexed in step with a, so b needs at least as many pairs as a.
        for (size_t k = 0; k < a.m_pairs.size(); ++k)
            RunPairsWide(a.m_pairs[k], dataA, strideA, b.m_pairs[k], dataB, strideB, count);
        return;
    }
#endif
    // Each lane computes the same thing in either path, so the results match the wide loop.
    a.Run(dataA, count, strideA);
    b.Run(dataB, count, strideB);
}
