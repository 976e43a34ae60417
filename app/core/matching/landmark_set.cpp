// The landmark matcher's samples: each read whole into memory, opened as
// the envelope matcher opens it (a 44.1 kHz 16-bit WAV heard on channel 0
// by the WAV opener, anything else decoded), and added to the one index,
// many files per CLandmarkSet::AddSamples call, learnt side by side on the
// search's threads.
#include "landmark_matcher.h"

namespace {

// Files learnt in one AddSamples call. Each is held whole in memory until
// the call returns, so batches stay bounded in files and bytes; the
// threads wait for one another only over a batch's last files.
constexpr std::size_t kBatchFiles = 32;
constexpr std::size_t kBatchHeldBytes = 32u << 20;

struct ReadFile {
    SampleLearning outcome;
    std::vector<unsigned char> data;
    tWAVEFORMATEX format{};
    bool read = false;
};

}  // namespace

bool CLandmarkLearntSet::Init() { return m_samples.Init(LandmarkConfig{}) != 0; }

void CLandmarkLearntSet::LearnFrom(const std::vector<std::string>& paths, std::size_t first,
                                   const std::atomic<bool>& stop, const ChannelChoice& channel,
                                   std::vector<SampleLearning>& outcomes) {
    std::vector<ReadFile> files;  // in list order
    std::size_t held = 0;
    for (std::size_t entry = first; entry < paths.size() && files.size() < kBatchFiles && held < kBatchHeldBytes;
         ++entry) {
        files.emplace_back();
        ReadFile& file = files.back();
        CSampleOpening sample;
        if (!sample.Open(paths[entry], stop, channel)) {
            file.outcome.reason = sample.Result().reason;
            continue;
        }
        if (!sample.ReadAll(file.data, file.outcome.reason)) continue;
        file.format = sample.Format();
        file.read = true;
        held += file.data.size();
    }
    std::vector<LandmarkSampleSource> sources;  // of the read ones, in order
    std::vector<ReadFile*> sourceFile;
    for (ReadFile& file : files) {
        if (!file.read) continue;
        sources.push_back({file.data.data(), file.data.size(), file.format, 0, 0, {}});
        sourceFile.push_back(&file);
    }
    // After a stop the caller discards the outcomes: nothing to learn.
    if (!stop.load(std::memory_order_relaxed)) m_samples.AddSamples(sources.data(), sources.size(), m_threads);
    for (std::size_t k = 0; k < sources.size(); ++k) {
        SampleLearning& outcome = sourceFile[k]->outcome;
        outcome.learnt = sources[k].learnt != 0;
        outcome.reason = outcome.learnt ? "OK" : sources[k].why.text;
    }
    for (ReadFile& file : files) outcomes.push_back(std::move(file.outcome));
}

double CLandmarkLearntSet::PatternSeconds(std::size_t pattern, unsigned liveRate) const {
    return liveRate ? double(m_samples.SampleSpanSamples(pattern)) / liveRate : 0.0;
}

std::unique_ptr<CLearntSet> MakeLandmarkSet() { return std::make_unique<CLandmarkLearntSet>(); }
