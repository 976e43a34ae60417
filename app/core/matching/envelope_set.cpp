// The envelope matcher's samples: many files per learner call
// (CPatternSet::AddPatterns16bit runs two side by side).
#include <memory>

#include "envelope_matcher.h"
#include "standard_detector.h"

namespace {

// Files learnt in one AddPatterns16bit call. The learner runs two side by
// side and only the last of a call may run alone, so a batch should hold
// many; but every file in it is open, and a decoded one is held in memory
// (up to 10 s, 882 kB), so batches stay bounded in both.
constexpr std::size_t kBatchFiles = 16;
constexpr std::size_t kBatchHeldBytes = 4u << 20;

}  // namespace

bool CEnvelopeSet::Init() { return standard_detector::Init(m_set) != 0; }

void CEnvelopeSet::LearnFrom(const std::vector<std::string>& paths, std::size_t first, const std::atomic<bool>& stop,
                             const ChannelChoice& channel, std::vector<SampleLearning>& outcomes) {
    std::vector<std::unique_ptr<CSampleOpening>> files;  // in list order
    std::vector<PATTERN_SOURCE> sources;                 // of the opened ones, in order
    std::vector<int> sourceOf;                           // per file: its source, or -1
    std::size_t held = 0;
    for (std::size_t entry = first; entry < paths.size() && files.size() < kBatchFiles && held < kBatchHeldBytes;
         ++entry) {
        files.push_back(std::make_unique<CSampleOpening>());
        CSampleOpening& file = *files.back();
        const bool opened = file.Open(paths[entry], stop, channel);
        sourceOf.push_back(opened ? int(sources.size()) : -1);
        if (!opened) continue;
        sources.push_back({file.Stream(), file.Format(), 0, 0});
        held += file.HeldBytes();
    }
    m_set.AddPatterns16bit(sources.data(), int(sources.size()), int(m_threads));
    for (std::size_t k = 0; k < files.size(); ++k) {
        const int source = sourceOf[k];
        const SampleLearning& learning =
            source >= 0 ? files[k]->Conclude(sources[std::size_t(source)].learnt != 0) : files[k]->Result();
        if (learning.learnt) m_keptMs.push_back(learning.keptMs);
        outcomes.push_back(learning);
    }
}

double CEnvelopeSet::PatternSeconds(std::size_t pattern, unsigned liveRate) const {
    return standard_detector::PatternSeconds(m_keptMs[pattern], liveRate);
}

std::unique_ptr<CLearntSet> MakeEnvelopeSet() { return std::make_unique<CEnvelopeSet>(); }
