#pragma once
// One sample learnt on its own: its check template, held tones and hashed
// pairs at every phase and stretch. Nothing in it depends on the other
// samples, so several may be learnt at once, each on its own thread.

#include <cstddef>
#include <string>

#include "analysis.h"
#include "landmark.h"
#include "sample_set.h"

namespace landmark {

struct LearntSample {
    SampleModel model;
    // Its pairs with entries as the first sample's (PackEntry(0, ...));
    // the set moves them to the sample's place as it takes it.
    StagedPairs pairs;
};

// Learns channel `channel` of `data` (16-bit PCM in `format`). False with
// the reason in `why` when it cannot be learnt. Re-entrant: any number of
// threads at once, each with its own `out`.
bool LearnSample(const CFrameAnalyser& analyser, const LandmarkConfig& config, const unsigned char* data,
                 std::size_t bytes, const tWAVEFORMATEX& format, unsigned channel, LearntSample& out, std::string& why);

}  // namespace landmark
