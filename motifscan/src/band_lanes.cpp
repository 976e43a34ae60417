// Two-lane filter bank for the block path.
#include "band_lanes.h"

namespace {

typedef CBandLanes::Lanes Lanes;
typedef float FloatLanes __attribute__((vector_size(8)));
typedef long long MaskLanes __attribute__((vector_size(16)));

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

inline Lanes Step(CBandLanes::Biquad& q, Lanes x)
{
    Lanes acc = q.b0 * x;
    acc += q.b1 * q.x1;
    acc += q.b2 * q.x2;
    acc -= q.a1 * q.y1;
    acc -= q.a2 * q.y2;
    // Round each lane to float, as the scalar step does.
    const Lanes y = __builtin_convertvector(__builtin_convertvector(acc, FloatLanes), Lanes);
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = y;
    return y;
}

void RunPair(CBandLanes::Pair& pair, const unsigned char* data, int count, int stride)
{
    CBandLanes::Biquad band = pair.band;
    CBandLanes::Biquad envelope = pair.envelope;
    const MaskLanes absMask = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    for (int i = 0; i < count; ++i) {
        const unsigned char* p = data + static_cast<long>(i) * stride;
        const double s = static_cast<short>(static_cast<unsigned short>(p[0] | (p[1] << 8)));
        const Lanes y = Step(band, Lanes{s, s});
        Step(envelope, reinterpret_cast<Lanes>(reinterpret_cast<MaskLanes>(y) & absMask));
    }
    pair.band = band;
    pair.envelope = envelope;
}

}  // namespace

void CBandLanes::Resize(int bandCount)
{
    m_bandCount = bandCount;
    m_pairs.resize(static_cast<size_t>((bandCount + 1) / 2));
}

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

void CBandLanes::Store(CIIR* bandFilters, CIIR* envelopeFilters) const
{
    for (int b = 0; b < m_bandCount; ++b) {
        StoreLane(m_pairs[b / 2].band, b % 2, bandFilters[b]);
        StoreLane(m_pairs[b / 2].envelope, b % 2, envelopeFilters[b]);
    }
}

void CBandLanes::Run(const unsigned char* data, int count, int stride)
{
    for (Pair& pair : m_pairs)
        RunPair(pair, data, count, stride);
}

float CBandLanes::Envelope(int band) const
{
    return static_cast<float>(m_pairs[band / 2].envelope.y1[band % 2]);
}
