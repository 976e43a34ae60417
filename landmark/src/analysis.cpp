#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "quad.h"

#include <xmmintrin.h>

namespace landmark {

namespace {

double Mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }

// log2 of a positive normal float to about 1e-5 (5e-5 dB), as plain
// arithmetic on its bits, so a frame's bins convert in vector lanes.
inline float Log2(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const float exponent = float(std::int32_t(bits >> 23) - 127);
    bits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &bits, sizeof m);  // 1 <= m < 2
    // ln m = 2 atanh(t), t = (m - 1) / (m + 1) < 1/3: odd powers to t^9.
    const float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    const float series = t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7 + t2 * (1.0f / 9)))));
    return exponent + 2.8853900818f * series;  // 2 / ln 2
}
double Hz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

std::mutex& PlannerLock() {
    static std::mutex m;
    return m;
}

}  // namespace

void FirstChannel(const unsigned char* in, std::size_t count, std::size_t align, std::int16_t* out) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "samples are little-endian as stored");
    // Mono, the usual input, is a copy.
    if (align == 2) {
        std::memcpy(out, in, count * 2);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::int16_t(std::uint16_t(in[i * align] | (in[i * align + 1] << 8)));
}

FloatBuffer AllocFloats(std::size_t count) {
    auto* p = static_cast<float*>(fftwf_malloc(std::max<std::size_t>(count, 1) * sizeof(float)));
    if (!p) throw std::bad_alloc();
    std::memset(p, 0, std::max<std::size_t>(count, 1) * sizeof(float));
    return FloatBuffer(p);
}

FrameScratch::FrameScratch()
    : in(AllocFloats(kFrame)), out(AllocFloats(kFrame + 2)), power(AllocFloats(kFrame / 2 + 1)) {}

CFrameAnalyser::CFrameAnalyser(unsigned sampleRate) {
    const double binHz = double(sampleRate) / kFrame;
    const double top = std::min(16000.0, sampleRate / 2.0 - binHz);
    m_bins = std::max(8u, std::min(kFrame / 2 - 1, unsigned(top / binHz)));
    m_window.resize(kFrame);
    for (unsigned i = 0; i < kFrame; ++i) m_window[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFrame));
    {
        // Planning is the one part of FFTW that is not thread-safe.
        std::lock_guard<std::mutex> lock(PlannerLock());
        FrameScratch s;
        m_plan = fftwf_plan_dft_r2c_1d(int(kFrame), s.in.get(), reinterpret_cast<fftwf_complex*>(s.out.get()),
                                       FFTW_ESTIMATE);
    }
    if (!m_plan) throw std::bad_alloc();

    // A full-scale sine's bin power under the Hann window: (N / 4)^2.
    const double sinePower = double(kFrame) * kFrame / 16.0;
    m_dbOffset = float(-10.0 * std::log10(sinePower));
    m_powerToDbFloor = float(sinePower * std::pow(10.0, kFloorDb / 10.0));

    const double low = 40.0, high = std::min(16000.0, sampleRate / 2.0);
    m_mel0 = float(Mel(low));
    m_melStep = float((Mel(high) - Mel(low)) / (kMelBands + 1));
    std::vector<unsigned> first(kMelBands, 0);
    std::vector<std::vector<float>> weights(kMelBands);
    m_centre.assign(kMelBands, 0.0f);
    for (unsigned b = 0; b < kMelBands; ++b) {
        const double lo = Hz(m_mel0 + m_melStep * b), mid = Hz(m_mel0 + m_melStep * (b + 1)),
                     hi = Hz(m_mel0 + m_melStep * (b + 2));
        m_centre[b] = float(mid);
        // Narrow low bands hold at least their nearest bin.
        const unsigned nearest = unsigned(std::lround(mid / binHz));
        for (unsigned k = 0; k <= kFrame / 2; ++k) {
            const double f = k * binHz;
            double w = 0.0;
            if (f > lo && f < hi) w = f < mid ? (f - lo) / (mid - lo) : (hi - f) / (hi - mid);
            if (k == nearest) w = std::max(w, 0.5);
            if (w <= 0.0) continue;
            if (weights[b].empty()) first[b] = k;
            // Bins between the first and this one weigh 0.
            weights[b].resize(k - first[b], 0.0f);
            weights[b].push_back(float(w));
        }
    }
    static_assert(kMelBands % kMelLanes == 0, "bands fill whole groups");
    for (unsigned g = 0; g < kMelBands / kMelLanes; ++g) {
        std::size_t steps = 0;
        for (unsigned l = 0; l < kMelLanes; ++l) steps = std::max(steps, weights[g * kMelLanes + l].size());
        m_groupOffset.push_back(unsigned(m_melBin.size()));
        m_groupSteps.push_back(unsigned(steps));
        for (std::size_t i = 0; i < steps; ++i)
            for (unsigned l = 0; l < kMelLanes; ++l) {
                const std::vector<float>& w = weights[g * kMelLanes + l];
                m_melBin.push_back(i < w.size() ? first[g * kMelLanes + l] + unsigned(i) : first[g * kMelLanes + l]);
                m_melWeight.push_back(i < w.size() ? w[i] : 0.0f);
            }
    }
}

CFrameAnalyser::~CFrameAnalyser() {
    std::lock_guard<std::mutex> lock(PlannerLock());
    fftwf_destroy_plan(m_plan);
}

namespace {

// 10 log10(p) = 10 log10(2) log2(p); the floor keeps p normal.
constexpr float kDbPerOctave = 3.0102999566f;

}  // namespace

void CFrameAnalyser::Analyse(const float* samples, FrameScratch& s, float* db, float* mel) const {
    const float* __restrict window = m_window.data();
    float* __restrict in = s.in.get();
    InLanes([&]() __attribute__((always_inline)) {
        for (unsigned i = 0; i < kFrame; ++i) in[i] = samples[i] * window[i];
    });
    Transform(s, db, mel);
}

void CFrameAnalyser::Analyse(const std::int16_t* samples, FrameScratch& s, float* db, float* mel) const {
    const float* __restrict window = m_window.data();
    float* __restrict in = s.in.get();
    InLanes([&]() __attribute__((always_inline)) {
        for (unsigned i = 0; i < kFrame; ++i) in[i] = float(samples[i]) / 32768.0f * window[i];
    });
    Transform(s, db, mel);
}

void CFrameAnalyser::Transform(FrameScratch& s, float* db, float* mel) const {
    fftwf_execute_dft_r2c(m_plan, s.in.get(), reinterpret_cast<fftwf_complex*>(s.out.get()));
    const float* __restrict out = s.out.get();
    float* __restrict power = s.power.get();
    const unsigned bins = m_bins;
    const float floor = m_powerToDbFloor, offset = m_dbOffset;
    InLanes([&]() __attribute__((always_inline)) {
        for (unsigned k = 0; k <= kFrame / 2; ++k) power[k] = out[2 * k] * out[2 * k] + out[2 * k + 1] * out[2 * k + 1];
        if (db)
            for (unsigned k = 1; k <= bins; ++k) db[k - 1] = kDbPerOctave * Log2(power[k] + floor) + offset;
    });
    if (mel) {
        // Each band's sum from its first bin up, as one band at a time
        // would make it; the group's bands in lanes, so one band's
        // additions need not wait for the one before.
        for (unsigned g = 0; g < kMelBands / kMelLanes; ++g) {
            const unsigned* bin = m_melBin.data() + m_groupOffset[g];
            const float* w = m_melWeight.data() + m_groupOffset[g];
            static_assert(kMelLanes == 4, "a group fills a quad");
            Quad sum = {};
            for (unsigned i = 0; i < m_groupSteps[g]; ++i, bin += kMelLanes, w += kMelLanes) {
                const Quad p = {power[bin[0]], power[bin[1]], power[bin[2]], power[bin[3]]};
                sum += LoadQuad(w) * p;
            }
            StoreQuad(mel + g * kMelLanes, sum);
        }
    }
}

float CFrameAnalyser::BandAt(float hz) const {
    const float band = (float(Mel(std::max(hz, 0.0f))) - m_mel0) / m_melStep - 1.0f;
    return std::min(std::max(band, 0.0f), float(kMelBands - 1));
}

void CPcen::Prime(const float* level) {
    std::copy(level, level + kMelBands, m_smooth);
    m_started = true;
}

void CPcen::Step(const float* energy, float* out) {
    if (!m_started) {
        std::copy(energy, energy + kMelBands, m_smooth);
        m_started = true;
    }
    // The power is a call per band; the steps around it go in vector lanes.
    float gain[kMelBands];
    for (unsigned b = 0; b < kMelBands; ++b) {
        m_smooth[b] = (1.0f - kSmooth) * m_smooth[b] + kSmooth * energy[b];
        gain[b] = kEps + m_smooth[b];
    }
    for (unsigned b = 0; b < kMelBands; ++b) gain[b] = std::pow(gain[b], -kAlpha);
    // The root is exact in lanes as one at a time (and its argument never
    // negative, so never a call for errno).
    static_assert(kMelBands % 4 == 0, "bands fill whole quads");
    const Quad rootDelta = Quad{} + std::sqrt(kDelta), delta = Quad{} + kDelta;
    for (unsigned b = 0; b < kMelBands; b += 4)
        StoreQuad(out + b, _mm_sqrt_ps(LoadQuad(energy + b) * LoadQuad(gain + b) + delta) - rootDelta);
}

}  // namespace landmark
