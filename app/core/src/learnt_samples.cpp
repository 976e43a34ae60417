#include "learnt_samples.h"

#include <memory>

#include "learnt_samples_data.h"
#include "sample_learning.h"
#include "standard_detector.h"

namespace {

// Files learnt in one AddPatterns16bit call. The learner runs two side by
// side and only the last of a call may run alone, so a batch should hold
// many; but every file in it is open, and a decoded one is held in memory
// (up to 10 s, 882 kB), so batches stay bounded in both.
constexpr std::size_t kBatchFiles = 16;
constexpr std::size_t kBatchHeldBytes = 4u << 20;

struct Batch {
    std::vector<std::unique_ptr<CSampleOpening>> files;  // in list order
    std::vector<PATTERN_SOURCE> sources;                  // of the opened ones, in order
    std::vector<int> sourceOf;                            // per file: its source, or -1
};

// Opens the entries from `first` on, as many as one batch takes.
void OpenBatch(Batch& batch, const std::vector<std::string>& paths, std::size_t first,
               const std::atomic<bool>& stop, const ChannelChoice& channel) {
    std::size_t held = 0;
    for (std::size_t entry = first;
         entry < paths.size() && batch.files.size() < kBatchFiles && held < kBatchHeldBytes; ++entry) {
        batch.files.push_back(std::make_unique<CSampleOpening>());
        CSampleOpening& file = *batch.files.back();
        const bool opened = file.Open(paths[entry], stop, channel);
        batch.sourceOf.push_back(opened ? int(batch.sources.size()) : -1);
        if (!opened) continue;
        batch.sources.push_back({file.Stream(), file.Format(), 0, 0});
        held += file.HeldBytes();
    }
}

}  // namespace

CLearntSamples::CLearntSamples() : m_data(std::make_unique<Data>()) {}
CLearntSamples::~CLearntSamples() = default;

std::shared_ptr<const CLearntSamples> CLearntSamples::Learn(const std::vector<std::string>& paths,
                                                            const std::atomic<bool>* stop,
                                                            const StatusCallback& onStatus,
                                                            const ChannelChoice& channel) {
    static const std::atomic<bool> kNever{false};
    const std::atomic<bool>& stopping = stop ? *stop : kNever;
    std::shared_ptr<CLearntSamples> learnt(new CLearntSamples());
    Data& data = *learnt->m_data;
    const bool ready = standard_detector::Init(data.set) != 0;
    for (std::size_t first = 0; first < paths.size();) {
        if (stopping.load(std::memory_order_relaxed)) return nullptr;
        Batch batch;
        if (ready) {
            OpenBatch(batch, paths, first, stopping, channel);
            data.set.AddPatterns16bit(batch.sources.data(), int(batch.sources.size()));
        } else {
            batch.files.resize(paths.size() - first);
        }
        for (std::size_t k = 0; k < batch.files.size(); ++k) {
            SampleStatus status;
            status.entry = int(first + k);
            status.path = paths[first + k];
            CSampleOpening* file = batch.files[k].get();
            if (!file) {
                status.reason = "the learner could not be set up";
            } else {
                const int source = batch.sourceOf[k];
                const SampleLearning& learning =
                    source >= 0 ? file->Conclude(batch.sources[std::size_t(source)].learnt != 0) : file->Result();
                status.learnt = learning.learnt;
                status.reason = learning.reason;
                status.warning = learning.warning;
                status.cut = learning.cut;
                if (learning.learnt) data.patterns.push_back({status.entry, status.path, learning.keptMs});
            }
            // A cut-short read is no refusal; a stop while the statuses are
            // told ends it at once too.
            if (stopping.load(std::memory_order_relaxed)) return nullptr;
            data.statuses.push_back(status);
            if (onStatus) onStatus(status);
        }
        first += batch.files.size();
    }
    return learnt;
}

const std::vector<SampleStatus>& CLearntSamples::Statuses() const { return m_data->statuses; }

std::size_t CLearntSamples::LearntCount() const { return m_data->patterns.size(); }
