/*
 * Learns a sample list into a CLearntSamples and hands it to searches. Learn asks the kind's
 * CLearntSet, from the registry, to learn the paths a batch at a time. Each entry gets a status,
 * and each learnt entry also gets a pattern, so a pattern's index is its position in learning
 * order. SamplesForSearch reuses learnt samples of the same kind and otherwise learns again.
 */
#include "learnt_samples.h"

#include <memory>

#include "learnt_samples_data.h"
#include "matcher_registry.h"
#include "sound_search.h"

CLearntSamples::CLearntSamples() : m_data(std::make_unique<Data>()) {}
CLearntSamples::~CLearntSamples() = default;

std::shared_ptr<const CLearntSamples> CLearntSamples::Learn(SoundMatcherKind kind,
                                                            const std::vector<std::string>& paths,
                                                            const std::atomic<bool>* stop,
                                                            const StatusCallback& onStatus,
                                                            const ChannelChoice& channel, unsigned threads) {
    // A null stop becomes a flag that is never set, so the loop reads one reference either way.
    static const std::atomic<bool> kNever{false};
    const std::atomic<bool>& stopping = stop ? *stop : kNever;
    std::shared_ptr<CLearntSamples> learnt(new CLearntSamples());
    Data& data = *learnt->m_data;
    data.kind = kind;
    data.set = MatcherEntryFor(kind).makeSet();
    // A failed Init does not end learning: every entry then gets a refusal status, so each path is
    // still reported.
    const bool ready = data.set->Init();
    data.set->SetThreads(threads);
    std::vector<SampleLearning> outcomes;
    // `first` advances by the outcomes each batch appends, and a batch appends at least one, so
    // the loop ends; with 40 paths and batches of 32, `first` goes 0, 32, 40.
    for (std::size_t first = 0; first < paths.size();) {
        if (stopping.load(std::memory_order_relaxed)) return nullptr;
        outcomes.clear();
        if (ready) {
            data.set->LearnFrom(paths, first, stopping, channel, outcomes);
        } else {
            // One refusal for every remaining path, so this branch runs only once.
            outcomes.resize(paths.size() - first);
            for (SampleLearning& outcome : outcomes) outcome.reason = "the learner could not be set up";
        }
        for (std::size_t k = 0; k < outcomes.size(); ++k) {
            SampleStatus status;
            status.entry = int(first + k);
            status.path = paths[first + k];
            status.learnt = outcomes[k].learnt;
            status.reason = outcomes[k].reason;
            status.warning = outcomes[k].warning;
            status.cut = outcomes[k].cut;
            // The pattern is appended before the stop check, but a stop returns nullptr, so the
            // partly built set is dropped.
            if (status.learnt) data.patterns.push_back({status.entry, status.path});
            // A cut-short read is no refusal; a stop while the statuses are
            // told ends it at once too.
            if (stopping.load(std::memory_order_relaxed)) return nullptr;
            data.statuses.push_back(status);
            if (onStatus) onStatus(status);
        }
        first += outcomes.size();
    }
    return learnt;
}

const std::vector<SampleStatus>& CLearntSamples::Statuses() const { return m_data->statuses; }

std::size_t CLearntSamples::LearntCount() const { return m_data->patterns.size(); }

SoundMatcherKind CLearntSamples::Kind() const { return m_data->kind; }

std::shared_ptr<const CLearntSamples> SamplesForSearch(SoundMatcherKind kind, const SoundSearchRequest& request,
                                                       const std::atomic<bool>& stop,
                                                       const std::function<void(SampleStatus)>& post) {
    // Reused only when learnt for this kind; its statuses are replayed through post, so the search
    // reports them as its own.
    if (request.learnt && request.learnt->Kind() == kind) {
        for (const SampleStatus& status : request.learnt->Statuses()) post(status);
        return request.learnt;
    }
    std::vector<std::string> paths = request.samplePaths;
    // Samples learnt for another kind give only their paths, in status order, to be learnt again
    // for this kind.
    if (request.learnt) {
        paths.clear();
        for (const SampleStatus& status : request.learnt->Statuses()) paths.push_back(status.path);
    }
    return CLearntSamples::Learn(kind, paths, &stop, post, request.channel, request.matchThreads);
}
