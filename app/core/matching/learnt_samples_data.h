#pragma once
// Inside a CLearntSamples: the patterns of its matcher kind (a CLearntSet
// of that kind) and, per pattern, the sample list entry it came from.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "learnt_samples.h"
#include "learnt_set.h"

struct SoundSearchRequest;  // sound_search.h

struct CLearntSamples::Data {
    struct Pattern {
        int entry;
        std::string path;
    };
    SoundMatcherKind kind = SoundMatcherKind::Envelope;
    std::unique_ptr<CLearntSet> set;
    std::vector<Pattern> patterns;  // in learning order: pattern index = position
    std::vector<SampleStatus> statuses;
};

// The set of `samples` as its own kind's type.
template <class Set>
const Set& LearntAs(const CLearntSamples& samples) {
    return dynamic_cast<const Set&>(*samples.Inside().set);
}

// The samples a search with `kind`'s matcher attaches: the request's learnt
// ones when learnt for that kind (their statuses posted as the search's),
// else the request's list (or the learnt ones' list) learnt now, each
// status posted as it is known. nullptr when `stop` ended learning.
std::shared_ptr<const CLearntSamples> SamplesForSearch(SoundMatcherKind kind, const SoundSearchRequest& request,
                                                       const std::atomic<bool>& stop,
                                                       const std::function<void(SampleStatus)>& post);
