#pragma once
// Votes per (sample, stretch, offset) in rings that forget offsets once
// decided, and the rule that turns standing-out offsets into candidates.

#include <cstdint>
#include <vector>

#include "sample_set.h"

namespace landmark {

constexpr int kZReach = 24;    // offsets on each side that make the background
constexpr int kZGap = 3;       // and those next to the centre that do not
constexpr int kBestReach = 4;  // a candidate beats all stretches within this many offsets
// A sound that repeats itself (ringing, a steady tone) votes nearly as
// much a period off as at its own offset, so its z-score stays low however
// many votes agree: an offset also stands with kRepeatVotes times the
// minimum, kRepeatRatio times the background's mean and a z of kRepeatZ.
constexpr unsigned kRepeatVotes = 5;
constexpr double kRepeatRatio = 2.5, kRepeatZ = 1.0;
constexpr unsigned kChunkFrames = 256;  // frames analysed and voted between decisions

struct Candidate {
    unsigned sample = 0;
    unsigned stretch = 0;
    std::int64_t offset = 0;  // input frame where the template's frame 0 sits
    unsigned votes = 0;       // in offsets offset - 1 .. offset + 1
};

class CVoteBoard {
public:
    void Setup(const Learnt& learnt, unsigned minVotes, float minZ);
    void Clear();
    // Frames after an offset before its votes, and those around it, are all in.
    std::int64_t Delay(unsigned sample) const { return m_delay[sample]; }
    std::int64_t LongestDelay() const { return m_longestDelay; }

    // Asks the cache for the slot a coming vote will touch.
    void Prefetch(unsigned lane, std::int64_t offset) const {
        if (offset >= 0) __builtin_prefetch(&m_slots[m_base[lane] + (std::uint64_t(offset) & m_mask[lane])]);
    }
    void Vote(unsigned lane, std::int64_t offset) {
        if (offset < 0) return;
        Slot* ring = m_slots.data() + m_base[lane];
        const std::uint64_t mask = m_mask[lane];
        const auto votes = [&](std::int64_t o) -> unsigned {
            if (o < 0) return 0;
            const Slot& q = ring[std::uint64_t(o) & mask];
            return q.tag == Tag(o) ? q.votes : 0;
        };
        Slot& s = ring[std::uint64_t(offset) & mask];
        if (s.tag != Tag(offset)) s = {Tag(offset), 0};
        ++s.votes;
        // The three sums this vote raises, from five offsets: each reaches
        // the minimum once, and then waits as a candidate.
        const unsigned v[5] = {votes(offset - 2), votes(offset - 1), s.votes, votes(offset + 1), votes(offset + 2)};
        for (int c = 0; c < 3; ++c)
            if (v[c] + v[c + 1] + v[c + 2] == m_minVotes && offset - 1 + c >= 0)
                m_pending.push_back({lane, offset - 1 + c});
    }
    // Moves to `out` the candidates among offsets whose votes are all in:
    // every anchor before frame `anchorsDone` has voted (`all`: every one).
    void Collect(std::int64_t anchorsDone, bool all, std::vector<Candidate>& out);
    std::size_t Bytes() const;

private:
    // Rings are far shorter than 2^32 frames, so the low bits of an
    // offset tell its slot's occupant apart.
    struct Slot {
        std::uint32_t tag = 0;  // offset + 1, modulo 2^32; 0 empty
        std::uint32_t votes = 0;
    };
    static std::uint32_t Tag(std::int64_t offset) { return std::uint32_t(std::uint64_t(offset) + 1); }
    unsigned Votes(unsigned lane, std::int64_t offset) const {
        if (offset < 0) return 0;
        const Slot& s = m_slots[m_base[lane] + (std::uint64_t(offset) & m_mask[lane])];
        return s.tag == Tag(offset) ? s.votes : 0;
    }
    unsigned Votes3(unsigned lane, std::int64_t c) const {
        return Votes(lane, c - 1) + Votes(lane, c) + Votes(lane, c + 1);
    }
    bool Stands(unsigned lane, std::int64_t c, Candidate& out) const;

    struct Pending {
        unsigned lane;
        std::int64_t offset;
    };
    unsigned m_minVotes = 0;
    float m_minZ = 0.0f;
    std::vector<Slot> m_slots;
    std::vector<std::uint64_t> m_base, m_mask;  // per lane
    std::vector<std::int64_t> m_delay;          // per sample
    std::int64_t m_longestDelay = 0;
    std::vector<Pending> m_pending;
};

}  // namespace landmark
