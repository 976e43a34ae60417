#include "learnt_samples.h"

#include "learnt_samples_data.h"
#include "sample_learning.h"
#include "standard_detector.h"

namespace {

SampleStatus LearnOne(CLearntSamples::Data& data, int entry, const std::string& path,
                      const std::atomic<bool>& stop, const ChannelChoice& channel) {
    SampleStatus status;
    status.entry = entry;
    status.path = path;
    const SampleLearning learning = LearnSampleFile(data.set, path, stop, channel);
    status.learnt = learning.learnt;
    status.reason = learning.reason;
    status.warning = learning.warning;
    if (learning.learnt) data.patterns.push_back({entry, path, learning.keptMs});
    return status;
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
    for (std::size_t entry = 0; entry < paths.size(); ++entry) {
        if (stopping.load(std::memory_order_relaxed)) return nullptr;
        SampleStatus status;
        if (ready) {
            status = LearnOne(data, int(entry), paths[entry], stopping, channel);
        } else {
            status.entry = int(entry);
            status.path = paths[entry];
            status.reason = "the learner could not be set up";
        }
        if (stopping.load(std::memory_order_relaxed)) return nullptr;  // a cut-short read is no refusal
        data.statuses.push_back(status);
        if (onStatus) onStatus(status);
    }
    return learnt;
}

const std::vector<SampleStatus>& CLearntSamples::Statuses() const { return m_data->statuses; }

std::size_t CLearntSamples::LearntCount() const { return m_data->patterns.size(); }
