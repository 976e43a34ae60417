#pragma once
// Arbitration across samples: where the finds of two different samples
// overlap by at least half of the shorter one, only the one with the
// higher score stays (on equal scores, the one of the earlier learnt
// sample). The rule is local: a find is dropped when any find of another
// sample outranks it and overlaps it so, whether that one stays or not.
// So each find's fate depends only on the finds around it, a search can
// decide it as soon as no later find can overlap it, and a replay of
// recorded finds decides exactly as the search did.
//
// Positions are the matcher's own sample counts: a find spans
// [end - span, end), its span being the sample's as placed (its template's
// span, or stretched).
//
//   CFindArbiter<MatcherFind> arbiter(longestSpan);
//   arbiter.Add({pattern, start, end, score}, find);     // as finds arrive
//   arbiter.Release(settled, out);   // every find ending <= settled was added
//   arbiter.ReleaseAll(out);         // at the end of the input

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

struct ArbitratedFind {
    unsigned short pattern = 0;
    std::uint64_t start = 0, end = 0;  // samples, start <= end
    float score = 0.0f;
};

// a outranks b: a higher score, or the same score and an earlier pattern.
inline bool Outranks(const ArbitratedFind& a, const ArbitratedFind& b) {
    return a.score > b.score || (a.score == b.score && a.pattern < b.pattern);
}

// Overlap of at least half of the shorter find, and more than nothing.
bool OverlapsHalf(const ArbitratedFind& a, const ArbitratedFind& b);

// True when a find of another pattern that outranks `f` overlaps it by half.
inline bool Beats(const ArbitratedFind& other, const ArbitratedFind& f) {
    return other.pattern != f.pattern && Outranks(other, f) && OverlapsHalf(other, f);
}

// Which of `finds` (any order) stay, by index.
std::vector<bool> ArbitrateFinds(const std::vector<ArbitratedFind>& finds);

// The same rule over a stream of finds that arrive roughly in time order.
// A find is decided once every find that could overlap it has been added:
// when the caller says all finds ending at or before `settled` are in and
// settled >= its end + longestSpan. Kept finds come out in order of end,
// then pattern.
template <class Payload>
class CFindArbiter {
public:
    explicit CFindArbiter(std::uint64_t longestSpan = 0) : m_longest(longestSpan) {}

    void SetLongestSpan(std::uint64_t span) { m_longest = span; }
    void Add(const ArbitratedFind& find, Payload payload) { m_finds.push_back({find, std::move(payload), false}); }
    void Release(std::uint64_t settled, std::vector<Payload>& out) { Decide(settled, false, out); }
    void ReleaseAll(std::vector<Payload>& out) { Decide(0, true, out); }
    bool Pending() const {
        return std::any_of(m_finds.begin(), m_finds.end(), [](const Entry& e) { return !e.decided; });
    }
    void Clear() { m_finds.clear(); }

private:
    struct Entry {
        ArbitratedFind find;
        Payload payload;
        bool decided;
    };

    void Decide(std::uint64_t settled, bool all, std::vector<Payload>& out) {
        std::stable_sort(m_finds.begin(), m_finds.end(), [](const Entry& a, const Entry& b) {
            return a.find.end < b.find.end || (a.find.end == b.find.end && a.find.pattern < b.find.pattern);
        });
        for (Entry& e : m_finds) {
            if (e.decided) continue;
            if (!all && (settled < m_longest || e.find.end > settled - m_longest)) break;
            e.decided = true;
            bool beaten = false;
            for (const Entry& o : m_finds) {
                if (o.find.start >= e.find.end) continue;
                if (Beats(o.find, e.find)) {
                    beaten = true;
                    break;
                }
            }
            if (!beaten) out.push_back(e.payload);
        }
        // A decided find matters no more once no undecided one can reach it:
        // those end after settled - longest, so start after settled - 2 longest.
        if (all) {
            m_finds.clear();
        } else if (settled > 2 * m_longest) {
            const std::uint64_t gone = settled - 2 * m_longest;
            m_finds.erase(std::remove_if(m_finds.begin(), m_finds.end(),
                                         [gone](const Entry& e) { return e.decided && e.find.end <= gone; }),
                          m_finds.end());
        }
    }

    std::uint64_t m_longest;
    std::vector<Entry> m_finds;  // undecided, and decided ones still near them
};
