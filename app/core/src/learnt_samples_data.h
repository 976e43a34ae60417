#pragma once
// Inside a CLearntSamples: the shared pattern set and, per pattern, the
// sample list entry it came from.

#include <cstdint>
#include <string>
#include <vector>

#include "learnt_samples.h"
#include "motifscan.h"

struct CLearntSamples::Data {
    struct Pattern {
        int entry;
        std::string path;
        std::int64_t keptMs;  // what the learner kept, for the span in an input
    };
    CPatternSet set;
    std::vector<Pattern> patterns;  // in learning order: pattern index = position
    std::vector<SampleStatus> statuses;
};
