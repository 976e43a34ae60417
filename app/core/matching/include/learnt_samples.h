#pragma once
// Sample recordings learnt once, with the standard detector configuration,
// and shared read-only by any number of sound searches, also at once on
// several threads (SoundSearchRequest::learnt). Each search attaches the
// learnt patterns to its own detector instead of learning them again; its
// detections are those of a search that learnt the same list itself.
//
//   auto learnt = CLearntSamples::Learn({"/s/bell.wav", "/s/horn.wav"});
//   request.learnt = learnt;   // for every input, on every thread
//
// Learning runs on the calling thread, many files per learner call
// (CPatternSet::AddPatterns16bit runs two side by side), in batches that
// bound the files open and the decoded samples held at once. The patterns
// are bit for bit those of learning each file alone, and a sample is
// refused for the same reasons, in the same words.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel_choice.h"
#include "search_messages.h"

class CLearntSamples {
public:
    using StatusCallback = std::function<void(const SampleStatus& status)>;

    // Learns `paths` in order, calling `onStatus` for each entry in order
    // (tag 0; a batch's entries after the batch is learnt),
    // each heard on `channel` (see SoundSearchRequest::channel).
    // nullptr when `stop` became true before the end (a cut-short read is
    // not taken for a refusal then).
    static std::shared_ptr<const CLearntSamples> Learn(const std::vector<std::string>& paths,
                                                       const std::atomic<bool>* stop = nullptr,
                                                       const StatusCallback& onStatus = {},
                                                       const ChannelChoice& channel = {});

    // The same for the spectral matcher: each sample becomes a Specmatch
    // template (default features), learnt and refused as a spectral search
    // learns it; such a search attaches the templates instead.
    static std::shared_ptr<const CLearntSamples> LearnSpectral(const std::vector<std::string>& paths,
                                                               const std::atomic<bool>* stop = nullptr,
                                                               const StatusCallback& onStatus = {},
                                                               const ChannelChoice& channel = {});

    ~CLearntSamples();
    CLearntSamples(const CLearntSamples&) = delete;
    CLearntSamples& operator=(const CLearntSamples&) = delete;

    const std::vector<SampleStatus>& Statuses() const;  // one per path, in order
    std::size_t LearntCount() const;

    struct Data;  // the patterns and where they came from (inside the core)
    const Data& Inside() const { return *m_data; }

private:
    CLearntSamples();
    std::unique_ptr<Data> m_data;
};
