#pragma once
// The envelope matcher: Motifscan in the standard configuration
// (standard_detector.h), and the samples it learns into one shared pattern
// set, many files per learner call.

#include <cstdint>
#include <memory>
#include <vector>

#include "learnt_set.h"
#include "motifscan.h"

class ISoundMatcher;  // sound_matcher.h

class CEnvelopeSet final : public CLearntSet {
public:
    bool Init() override;
    void SetThreads(unsigned threads) override { m_threads = threads; }
    // Opens entries from `first` on, as many as one learner call takes.
    void LearnFrom(const std::vector<std::string>& paths, std::size_t first, const std::atomic<bool>& stop,
                   const ChannelChoice& channel, std::vector<SampleLearning>& outcomes) override;
    double PatternSeconds(std::size_t pattern, unsigned liveRate) const override;

    const CPatternSet& Patterns() const { return m_set; }
    // What the learner kept of each learnt pattern's recording.
    std::int64_t KeptMs(std::size_t pattern) const { return m_keptMs[pattern]; }

private:
    CPatternSet m_set;
    std::vector<std::int64_t> m_keptMs;  // per pattern
    unsigned m_threads = 1;              // a batch is learnt on
};

std::unique_ptr<ISoundMatcher> MakeEnvelopeMatcher(unsigned threads);
std::unique_ptr<CLearntSet> MakeEnvelopeSet();
