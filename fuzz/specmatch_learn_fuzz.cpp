// libFuzzer target: the spectral matcher learning a template from any
// bytes in any format record and channel the input chooses, under the
// default configuration or a small one (log bands, short frames, at most 8
// frames a template: the "too long" refusal within reach). A template
// learnt spans at least the shortest length, at most the configured one,
// and no more than the samples it was given. (Matching is left out: one
// block's transforms cost a thousand learnings.)
#include "learner_fuzz.h"
#include "specmatch.h"

namespace {

std::vector<SpecConfig> Configs() {
    SpecConfig small;
    small.frameSize = 256;
    small.hop = 128;
    small.bands = 16;
    small.blockFrames = 16;
    small.maxTemplateFrames = 8;
    small.pcen = false;
    return {SpecConfig{}, small};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CKeptLearners<CSpecTemplateSet, SpecConfig, SpecRefusal> learners(Configs(), &CSpecTemplateSet::AddTemplate,
                                                                             &CSpecTemplateSet::TemplateCount);
    // 4096 samples of mono: 7 frames of the default configuration.
    const LearnerInput in = ReadLearnerInput(data, size, 8192);
    const auto [set, index] = learners.Learn(in);
    if (index < 0) return 0;
    const SpecConfig& config = set->Config();
    const unsigned frames = set->TemplateFrames(std::size_t(index));
    const std::uint64_t span = set->TemplateSpanSamples(std::size_t(index));
    if (frames < kMinTemplateFrames || frames > config.maxTemplateFrames ||
        span != std::uint64_t(frames - 1) * config.hop + config.frameSize || in.format.nBlockAlign == 0 ||
        span > in.bytes / in.format.nBlockAlign)
        std::abort();
    return 0;
}
