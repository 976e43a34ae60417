#include "learnt_samples.h"

#include "learnt_samples_data.h"
#include "standard_detector.h"
#include "stop_aware_stream.h"
#include "wav_open.h"

namespace {

// Why the learner refused a recording the opener accepted: it measures the
// kept length its own way (whole milliseconds less a 5 ms margin).
std::string LearnRefusal(std::int64_t keptMs) {
    const std::int64_t least = std::int64_t(standard_detector::kMinSeconds) * 1000;
    const std::int64_t most = std::int64_t(standard_detector::kMaxSeconds) * 1000;
    if (keptMs < least)
        return "too short to learn: keeps " + std::to_string(keptMs) + " ms, needs " + std::to_string(least);
    if (keptMs > most)
        return "too long to learn: keeps " + std::to_string(keptMs) + " ms, at most " + std::to_string(most);
    return "cannot be learnt";
}

SampleStatus LearnOne(CLearntSamples::Data& data, int entry, const std::string& path,
                      const std::atomic<bool>& stop) {
    SampleStatus status;
    status.entry = entry;
    status.path = path;
    tWAVEFORMATEX format{};
    format.nSamplesPerSec = standard_detector::kSampleRate;
    format.wBitsPerSample = standard_detector::kBitsPerSample;
    CSoundFileStream stream;
    WavOpenError error;
    const std::uint32_t size = OpenSampleFile(path, stream, format, &error);
    if (size == 0) {
        status.reason = error.text.empty() ? "cannot be used" : error.text;
        return status;
    }
    CStopAwareStream guarded(stream, stop);
    const std::int64_t keptMs = standard_detector::KeptMilliseconds(size, format);
    if (data.set.AddPattern16bit(&guarded, format, 0) == 0) {
        status.reason = LearnRefusal(keptMs);
        return status;
    }
    data.patterns.push_back({entry, path, keptMs});
    status.learnt = true;
    status.reason = "OK";
    return status;
}

}  // namespace

CLearntSamples::CLearntSamples() : m_data(std::make_unique<Data>()) {}
CLearntSamples::~CLearntSamples() = default;

std::shared_ptr<const CLearntSamples> CLearntSamples::Learn(const std::vector<std::string>& paths,
                                                            const std::atomic<bool>* stop,
                                                            const StatusCallback& onStatus) {
    static const std::atomic<bool> kNever{false};
    const std::atomic<bool>& stopping = stop ? *stop : kNever;
    std::shared_ptr<CLearntSamples> learnt(new CLearntSamples());
    Data& data = *learnt->m_data;
    const bool ready = standard_detector::Init(data.set) != 0;
    for (std::size_t entry = 0; entry < paths.size(); ++entry) {
        if (stopping.load(std::memory_order_relaxed)) return nullptr;
        SampleStatus status;
        if (ready) {
            status = LearnOne(data, int(entry), paths[entry], stopping);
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
