#pragma once
// Finds on their way from a matcher that places them itself (spectral,
// landmark) to the search: through the arbiter (find_arbiter.h) unless the
// search keeps overlaps, then ready to be taken, each stamped with its own
// end in whole seconds.

#include <cstdint>
#include <utility>
#include <vector>

#include "find_arbiter.h"
#include "score_recorder.h"
#include "sound_matcher.h"

class CFindQueue {
public:
    void SetArbitration(bool on) { m_arbitrate = on; }
    bool Arbitrates() const { return m_arbitrate; }
    // No find spans more input samples than this (the arbiter's wait).
    void SetLongestSpan(std::uint64_t span) { m_arbiter.SetLongestSpan(span); }

    // A find that began at `startSample`.
    void Add(std::uint64_t startSample, const MatcherFind& find) {
        if (m_arbitrate)
            m_arbiter.Add({find.pattern, startSample, find.endSample, find.score}, find);
        else
            m_ready.push_back(find);
    }
    // Every find ending at `settled` or earlier has been added: the arbiter
    // decides those it can. `all`: the input has ended, it decides the rest.
    void Release(std::uint64_t settled, bool all) {
        if (!m_arbitrate) return;
        if (all)
            m_arbiter.ReleaseAll(m_ready);
        else
            m_arbiter.Release(settled, m_ready);
    }

    // How recorded scores of such a matcher replay: compared with the
    // threshold as `passes` says, shown as they are, at the finds' own
    // times, arbitrated as the search's finds are.
    ReplayRule Rule(bool (*passes)(float score, float key), const char* scoreName) const {
        ReplayRule rule;
        rule.key = [](float threshold) { return threshold; };
        rule.passes = passes;
        rule.shown = [](float score) { return score; };
        rule.ownSeconds = true;
        rule.arbitrate = m_arbitrate;
        rule.scoreName = scoreName;
        return rule;
    }

    bool HasReady() const { return !m_ready.empty(); }
    void Take(unsigned liveRate, std::vector<MatcherFind>& out) {
        for (MatcherFind& find : m_ready) {
            find.seconds = liveRate ? std::uint32_t(find.endSample / liveRate) : 0;
            out.push_back(find);
        }
        m_ready.clear();
    }

private:
    bool m_arbitrate = true;
    CFindArbiter<MatcherFind> m_arbiter;
    std::vector<MatcherFind> m_ready;  // decided, for Take
};
