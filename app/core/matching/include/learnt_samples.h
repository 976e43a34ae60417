#pragma once
// Sample recordings learnt once for one kind of matcher and shared
// read-only by any number of sound searches, also at once on several
// threads (SoundSearchRequest::learnt). Each search with that matcher
// attaches the learnt patterns instead of learning them again; its
// detections are those of a search that learnt the same list itself. A
// search with another matcher learns the same list in its own terms.
//
//   auto learnt = CLearntSamples::Learn(SoundMatcherKind::Envelope, {"/s/bell.wav", "/s/horn.wav"});
//   request.learnt = learnt;   // for every input, on every thread
//
// Learning runs on the calling thread, as the kind learns best (the
// envelope matcher many files per learner call, in batches that bound the
// files open and the decoded samples held at once; asked for more threads,
// it learns each batch on two). The patterns are bit
// for bit those of learning each file alone, and a sample is refused for
// the same reasons, in the same words.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "channel_choice.h"
#include "matcher_kind.h"
#include "search_messages.h"

class CLearntSamples {
public:
    using StatusCallback = std::function<void(const SampleStatus& status)>;

    // Learns `paths` in order for `kind`'s matcher, calling `onStatus` for
    // each entry in order (tag 0; a batch's entries after the batch is
    // learnt), each heard on `channel` (see SoundSearchRequest::channel).
    // nullptr when `stop` became true before the end (a cut-short read is
    // not taken for a refusal then). With `threads` > 1 a kind may learn a
    // batch on that many threads; statuses and patterns stay the same.
    static std::shared_ptr<const CLearntSamples> Learn(SoundMatcherKind kind, const std::vector<std::string>& paths,
                                                       const std::atomic<bool>* stop = nullptr,
                                                       const StatusCallback& onStatus = {},
                                                       const ChannelChoice& channel = {}, unsigned threads = 1);

    ~CLearntSamples();
    CLearntSamples(const CLearntSamples&) = delete;
    CLearntSamples& operator=(const CLearntSamples&) = delete;

    const std::vector<SampleStatus>& Statuses() const;  // one per path, in order
    std::size_t LearntCount() const;
    SoundMatcherKind Kind() const;  // whose patterns these are

    struct Data;  // the patterns and where they came from (inside the core)
    const Data& Inside() const { return *m_data; }

private:
    CLearntSamples();
    std::unique_ptr<Data> m_data;
};
