#pragma once
// The landmark matcher: Landmark with its default configuration, and the
// samples it learns (one index over all of them), a batch of files at a
// time, each read whole into memory.

#include <memory>
#include <vector>

#include "landmark.h"
#include "learnt_set.h"

class ISoundMatcher;  // sound_matcher.h

class CLandmarkLearntSet final : public CLearntSet {
public:
    bool Init() override;
    void SetThreads(unsigned threads) override { m_threads = threads; }
    // A batch of entries per call.
    void LearnFrom(const std::vector<std::string>& paths, std::size_t first, const std::atomic<bool>& stop,
                   const ChannelChoice& channel, std::vector<SampleLearning>& outcomes) override;
    double PatternSeconds(std::size_t pattern, unsigned liveRate) const override;

    const CLandmarkSet& Samples() const { return m_samples; }

private:
    CLandmarkSet m_samples;
    unsigned m_threads = 1;
};

std::unique_ptr<ISoundMatcher> MakeLandmarkMatcher(unsigned threads);
std::unique_ptr<CLearntSet> MakeLandmarkSet();
