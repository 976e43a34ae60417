#pragma once
// What one kind of matcher learns from a sample list: its own patterns, in
// learning order, built once and then shared read-only by every search that
// attaches them (inside a CLearntSamples). Each kind derives its own set;
// its matcher takes the set back with LearntAs.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "channel_choice.h"
#include "sample_learning.h"

class CLearntSet {
public:
    virtual ~CLearntSet() = default;

    // False when the learner cannot be set up; every entry is refused then.
    virtual bool Init() = 0;
    // Threads a batch may be learnt on, from the next LearnFrom on; the
    // outcomes and patterns do not depend on it. Kinds that learn on the
    // caller's thread alone ignore it.
    virtual void SetThreads(unsigned /*threads*/) {}
    // Learns paths[first] and as many entries after it as the kind learns
    // in one go, appending one outcome per entry, in order (at least one).
    // A set `stop` cuts reads short; the caller then discards the outcomes.
    virtual void LearnFrom(const std::vector<std::string>& paths, std::size_t first, const std::atomic<bool>& stop,
                           const ChannelChoice& channel, std::vector<SampleLearning>& outcomes) = 0;
    // Seconds learnt pattern `pattern` spans in an input at `liveRate`.
    virtual double PatternSeconds(std::size_t pattern, unsigned liveRate) const = 0;
};
