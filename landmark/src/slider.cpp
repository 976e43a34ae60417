/*
 * Finds candidates for weakly hashed samples by sliding each one's pooled, normalised mel template
 * over a ring of pooled input rows. It keeps local correlation maxima whose tone bins the input
 * also holds. Setup picks the samples and sizes the rings from the longest kept template. Pool
 * writes each frame's pooled row, row sums and tone mask to slot frame & m_mask. Slide then calls
 * Try per frame, which scores the position that frame completes and decides the one kSlideReach
 * back.
 */
#include "slider.h"

#include "peaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "quad.h"

namespace landmark {

namespace {
constexpr unsigned kPool = kMelBands / kPoolBands;
}

void CSlider::Setup(const Learnt& learnt) {
    m_weak.clear();
    std::vector<unsigned> hashes(learnt.samples.size(), 0);
    for (std::uint32_t e : learnt.entries)
        if (EntryLane(e) % kStretches == kPlainStretch) ++hashes[EntryLane(e) / kStretches];
    unsigned longest = 1;
    for (std::size_t i = 0; i < learnt.samples.size(); ++i) {
        const SampleModel& s = *learnt.samples[i];
        const double seconds = double(s.spanSamples) / learnt.config.sampleRate;
        // Skipped only when both limits are met: a 2 s sample with 600 hashes passes 400 but not
        // 800, so it slides.
        if (hashes[i] >= kWeakHashes && hashes[i] >= kWeakHashes * seconds) continue;
        Weak w;
        w.sample = unsigned(i);
        w.frames = s.frames;
        // Borrowed from the sample's model, so it is valid only while the Learnt passed in keeps
        // that model alive.
        w.tones = s.tones.data();
        for (std::uint16_t t : s.tones) w.toneCount += t != 0;
        w.shape.assign(std::size_t(s.frames) * kPoolBands, 0.0f);
        double sum = 0.0;
        for (unsigned j = 0; j < s.frames; ++j)
            for (unsigned b = 0; b < kMelBands; ++b) {
                float& cell = w.shape[std::size_t(j) * kPoolBands + b / kPool];
                cell += s.cells[std::size_t(j) * kMelBands + b] * s.scale / kPool;
            }
        for (float v : w.shape) sum += v;
        const double mean = sum / w.shape.size();
        double norm = 0.0;
        for (float& v : w.shape) {
            v = float(v - mean);
            norm += double(v) * v;
        }
        // A flat template, or a NaN norm, cannot correlate and is left out.
        if (!(norm > 0.0)) continue;
        // After this the template's values sum to 0 and their squares to 1, which Try's formula
        // relies on.
        for (float& v : w.shape) v = float(v / std::sqrt(norm));
        longest = std::max(longest, s.frames);
        m_weak.push_back(std::move(w));
    }
    // A power of two, so frame & m_mask indexes it, and long enough that a position's frames
    // survive until it is tried.
    std::uint64_t ring = 64;
    while (ring < longest + kChunkFrames + 2) ring *= 2;
    m_mask = ring - 1;
    m_ring.assign(m_weak.empty() ? 0 : ring * kPoolBands, 0.0f);
    m_rowSums.assign(m_weak.empty() ? 0 : ring, RowSums{});
    m_toneMasks.assign(m_weak.empty() ? 0 : ring * kToneWords, 0);
}

void CSlider::Clear() {
    std::fill(m_ring.begin(), m_ring.end(), 0.0f);
    std::fill(m_rowSums.begin(), m_rowSums.end(), RowSums{});
    std::fill(m_toneMasks.begin(), m_toneMasks.end(), 0);
    for (Weak& w : m_weak) {
        // Score histories restart too, so the next input's first position sets recentFirst afresh.
        w.recent.clear();
        w.recentFirst = 0;
    }
}

std::size_t CSlider::Bytes() const {
    std::size_t n = m_ring.capacity() * 4 + m_rowSums.capacity() * sizeof(RowSums) + m_toneMasks.capacity() * 8;
    for (const Weak& w : m_weak) n += sizeof(w) + (w.shape.capacity() + w.recent.capacity()) * 4;
    return n;
}

void CSlider::ToneMask(const float* db, const float* max, unsigned bins, std::uint64_t* mask) {
    static_assert(kToneWords * 64 == kMaxBins, "a flag a bit");
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "flags read eight to a word");
    // Flags by bin (bin 0 never), eight bytes of 0 or 1 to a byte of bits.
    alignas(8) unsigned char held[kMaxBins + 1] = {};
    // Written from held + 1 so held[b] is bin b's flag; held[0] stays 0.
    ToneFlags(db, max, std::min(bins, kMaxBins - 1), kFloorDb + 1.0f, held + 1);
    for (unsigned w = 0; w < kToneWords; ++w) {
        std::uint64_t word = 0;
        for (unsigned b = 0; b < 64; b += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, held + w * 64 + b, sizeof eight);
            // Multiplying eight bytes, each exactly 0 or 1, by this constant gathers byte i into
            // bit 56 + i without carries: flags 1,0,1,0,0,0,0,0 become 0b101.
            word |= ((eight * 0x0102040810204080ull) >> 56) << b;
        }
        mask[w] = word;
    }
}

void CSlider::Pool(std::int64_t frame, const float* melRow, const std::uint64_t* tones) {
    if (m_weak.empty()) return;
    std::copy(tones, tones + kToneWords, m_toneMasks.data() + std::size_t(std::uint64_t(frame) & m_mask) * kToneWords);
    float* pooled = m_ring.data() + std::size_t(std::uint64_t(frame) & m_mask) * kPoolBands;
    float rowSum = 0.0f, rowSquares = 0.0f;
    for (unsigned b = 0; b < kPoolBands; ++b) {
        float s = 0.0f;
        for (unsigned k = 0; k < kPool; ++k) s += melRow[b * kPool + k];
        pooled[b] = s / kPool;
        rowSum += pooled[b];
        rowSquares += pooled[b] * pooled[b];
    }
    // Row sum and sum of squares give Try the window's variance without rereading rows.
    m_rowSums[std::size_t(std::uint64_t(frame) & m_mask)] = {rowSum, rowSquares};
}

float CSlider::ToneShare(const Weak& w, std::int64_t position) const {
    if (w.toneCount == 0) return 0.0f;
    constexpr int kTop = int(kToneWords * 64) - 1;
    unsigned best = 0;
    for (std::int64_t a = std::max<std::int64_t>(0, position - 1); a <= position + 1; ++a) {
        unsigned held = 0;
        for (unsigned j = 0; j < w.frames; ++j) {
            const std::uint64_t* mask = m_toneMasks.data() + std::size_t(std::uint64_t(a + j) & m_mask) * kToneWords;
            for (unsigned t = 0; t < kTonesPerFrame; ++t) {
                const int bin = w.tones[std::size_t(j) * kTonesPerFrame + t];
                if (bin == 0) continue;
                // Tolerance grows with the bin: bin 200 gives lround(2.5) = 3, so bins 197..203
                // match.
                const int reach = std::max(1, int(std::lround(bin * kToneReach)));
                bool any = false;
                // Clamped to bins 1..511; a tone counts once however many nearby bins are held.
                for (int b = std::max(1, bin - reach); !any && b <= std::min(kTop, bin + reach); ++b)
                    any = (mask[b / 64] >> (b % 64)) & 1;
                held += any;
            }
        }
        best = std::max(best, held);
    }
    return float(best) / float(w.toneCount);
}

void CSlider::Slide(std::int64_t from, std::int64_t to, unsigned part, unsigned parts, std::vector<Candidate>& out) {
    // Sample i belongs to part i % parts, so parts share no Weak and each sample still sees frames
    // in order.
    for (std::size_t i = part; i < m_weak.size(); i += parts)
        for (std::int64_t frame = from; frame < to; ++frame) Try(m_weak[i], frame, out);
}

void CSlider::Try(Weak& w, std::int64_t frame, std::vector<Candidate>& out) {
    // The product with the template in kLanes independent lanes, four at
    // a time; the lanes are added in one fixed order.
    constexpr unsigned kLanes = 8;
    static_assert(kPoolBands % kLanes == 0, "bands fill whole lanes, two quads");
    // A 10-frame template completed by frame 25 starts at 16 and covers 16..25.
    const std::int64_t position = frame - std::int64_t(w.frames) + 1;
    if (position < 0 || position % kSlideStep != 0) return;
    double sx = 0.0, sxx = 0.0, sxt = 0.0;
    for (unsigned j = 0; j < w.frames; ++j) {
        const std::size_t slot = std::size_t(std::uint64_t(position + j) & m_mask);
        const float* x = m_ring.data() + slot * kPoolBands;
        const float* t = w.shape.data() + std::size_t(j) * kPoolBands;
        Quad a0 = {}, a1 = {};
        for (unsigned b = 0; b < kPoolBands; b += kLanes) {
            a0 += LoadQuad(x + b) * LoadQuad(t + b);
            a1 += LoadQuad(x + b + 4) * LoadQuad(t + b + 4);
        }
        float at[kLanes];
        StoreQuad(at, a0);
        StoreQuad(at + 4, a1);
        float dot = 0.0f;
        for (unsigned l = 0; l < kLanes; ++l) dot += at[l];
        sx += m_rowSums[slot].sum, sxx += m_rowSums[slot].squares, sxt += dot;
    }
    // With the template centred and unit-norm, Pearson correlation reduces to sxt over sqrt(sxx -
    // sx^2 / n); the input's mean cancels because the template sums to 0.
    const double n = double(w.frames) * kPoolBands, var = sxx - sx * sx / n;
    // Flat or silent input scores 0.
    const float r = var > 1e-12 ? float(sxt / std::sqrt(var)) : 0.0f;
    // recentFirst + k * kSlideStep is recent[k]'s position only while every position is tried
    // once, in order.
    if (w.recent.empty()) w.recentFirst = position;
    w.recent.push_back(r);
    // The position kSlideReach frames back is decided: the best of its
    // neighbourhood (ties: the earliest).
    const std::size_t side = kSlideReach / kSlideStep;
    // With kSlideReach 4, nine scores are needed before the first decision.
    if (w.recent.size() < 2 * side + 1) return;
    const std::size_t centre = w.recent.size() - 1 - side;
    const float c = w.recent[centre];
    bool best = c >= kSlideMin;
    for (std::size_t k = centre - side; best && k <= centre + side; ++k)
        if (k != centre && (w.recent[k] > c || (k < centre && w.recent[k] == c))) best = false;
    const std::int64_t at = w.recentFirst + std::int64_t(centre) * kSlideStep;
    if (best && ToneShare(w, at) >= kToneShareMin) out.push_back({w.sample, kPlainStretch, at, 0});
    if (w.recent.size() > 4 * side + 2) {
        // Past 18 scores only the last nine stay, enough for the next neighbourhood; recentFirst
        // moves to the oldest kept, eight positions back.
        w.recent.erase(w.recent.begin(), w.recent.begin() + std::ptrdiff_t(w.recent.size() - 2 * side - 1));
        w.recentFirst = position - std::int64_t(2 * side) * kSlideStep;
    }
}

}  // namespace landmark
