#include "vote_board.h"

#include <algorithm>
#include <cmath>

namespace landmark {

void CVoteBoard::Setup(const Learnt& learnt, unsigned minVotes, float minZ) {
    m_minVotes = minVotes;
    m_minZ = minZ;
    const std::size_t samples = learnt.samples.size();
    m_base.assign(samples * kStretches, 0);
    m_mask.assign(samples * kStretches, 0);
    m_delay.assign(samples, 0);
    m_longestDelay = 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::int64_t longest = std::int64_t(std::ceil(learnt.samples[i]->frames * kStretch[kStretches - 1])) + 1;
        m_delay[i] = longest + kZReach + kBestReach + 2;
        m_longestDelay = std::max(m_longestDelay, m_delay[i]);
        // An offset and the background left of it must outlive the chunk
        // that completes them.
        std::uint64_t ring = 64;
        while (ring < std::uint64_t(m_delay[i]) + kZReach + kBestReach + kChunkFrames + 8) ring *= 2;
        for (unsigned s = 0; s < kStretches; ++s) {
            m_base[i * kStretches + s] = total;
            m_mask[i * kStretches + s] = ring - 1;
            total += ring;
        }
    }
    m_slots.assign(total, Slot{});
    m_pending.clear();
}

void CVoteBoard::Clear() {
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_pending.clear();
}

std::size_t CVoteBoard::Bytes() const {
    return m_slots.capacity() * sizeof(Slot) + (m_base.capacity() + m_mask.capacity()) * 8 +
           m_pending.capacity() * sizeof(Pending);
}

void CVoteBoard::Collect(std::int64_t anchorsDone, bool all, std::vector<Candidate>& out) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_pending.size(); ++i) {
        const Pending p = m_pending[i];
        if (!all && p.offset + m_delay[p.lane / kStretches] >= anchorsDone) {
            m_pending[kept++] = p;
            continue;
        }
        Candidate c;
        if (Stands(p.lane, p.offset, c)) out.push_back(c);
    }
    m_pending.resize(kept);
}

// The offset's votes stand out from the background around it (or are
// many and a repeating sound's), and no stretch of the same sample does
// better nearby (ties: the lower offset, then the lower stretch).
bool CVoteBoard::Stands(unsigned lane, std::int64_t c, Candidate& out) const {
    // Raw votes read once, their sums of three slid along.
    constexpr int kBestSpan = 2 * kBestReach + 1, kZSpan = 2 * kZReach + 1;
    const unsigned v = Votes3(lane, c);
    const unsigned sample = lane / kStretches;
    unsigned raw[kZSpan + 2];
    // Cheapest first: most offsets that reach the minimum lie beside a
    // better one, in this stretch or another; most often in this one,
    // whose ring is looked at first (each ring read is a cache miss).
    for (unsigned k = 0; k < kStretches; ++k) {
        const unsigned other = k == 0 ? lane : sample * kStretches + k - (k <= lane % kStretches);
        for (int i = 0; i < kBestSpan + 2; ++i) raw[i] = Votes(other, c - kBestReach - 1 + i);
        for (int i = 0; i < kBestSpan; ++i) {
            const int d = i - kBestReach;
            const unsigned w = raw[i] + raw[i + 1] + raw[i + 2];
            if (w > v || (w == v && (d < 0 || (d == 0 && other < lane)))) return false;
        }
    }
    for (int i = 0; i < kZSpan + 2; ++i) raw[i] = Votes(lane, c - kZReach - 1 + i);
    double sum = 0.0, sumSq = 0.0;
    int n = 0;
    for (int i = 0; i < kZSpan; ++i) {
        const int d = i - kZReach;
        if (d >= -kZGap && d <= kZGap) continue;
        const double x = raw[i] + raw[i + 1] + raw[i + 2];
        sum += x;
        sumSq += x * x;
        ++n;
    }
    const double mean = sum / n, sd = std::sqrt(std::max(0.0, sumSq / n - mean * mean));
    const double z = (v - mean) / std::max(sd, 1.0);
    const bool repeats = v >= kRepeatVotes * m_minVotes && v >= kRepeatRatio * mean && z >= kRepeatZ;
    if (z < m_minZ && !repeats) return false;
    out.sample = sample;
    out.stretch = lane % kStretches;
    out.offset = c;
    out.votes = v;
    return true;
}

}  // namespace landmark
