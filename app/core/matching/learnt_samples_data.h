#pragma once
// Inside a CLearntSamples: the shared pattern set (or, learnt for the
// spectral matcher, the template set) and, per pattern, the sample list
// entry it came from.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "learnt_samples.h"
#include "motifscan.h"

class CSpecTemplateSet;  // specmatch.h

struct CLearntSamples::Data {
    struct Pattern {
        int entry;
        std::string path;
        std::int64_t keptMs;  // what the learner kept, for the span in an input
        std::uint64_t spanSamples = 0;  // spectral: the template's span in input samples
    };
    CPatternSet set;
    // Learnt for the spectral matcher, else none (shared: its deleter is
    // set where it is made, so this header needs no Specmatch).
    std::shared_ptr<CSpecTemplateSet> templates;
    std::vector<Pattern> patterns;  // in learning order: pattern index = position
    std::vector<SampleStatus> statuses;
};
