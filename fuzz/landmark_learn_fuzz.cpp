// libFuzzer target: the landmark learner taking a sample from any bytes in
// any format record and channel the input chooses, with the default peaks,
// the fewest or the most. At 8 kHz: the learner's analysis sizes are in
// samples, so the lowest rate it takes makes the shortest sample it learns
// (1536 samples) cheapest. A sample learnt spans something, no more than it
// was given, and adds hashes. (Matching is left out, as for the spectral
// learner.)
#include "landmark.h"
#include "learner_fuzz.h"

namespace {

std::vector<LandmarkConfig> Configs() {
    LandmarkConfig usual, fewest, most;
    usual.sampleRate = fewest.sampleRate = most.sampleRate = 8000;
    fewest.peaksPerFrame = fewest.fanOut = 1;
    most.peaksPerFrame = most.fanOut = 32;
    return {usual, fewest, most};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CKeptLearners<CLandmarkSet, LandmarkConfig, LandmarkRefusal> learners(Configs(), &CLandmarkSet::AddSample,
                                                                                 &CLandmarkSet::SampleCount);
    // 2048 samples of mono: a little more than the shortest sample.
    const LearnerInput in = ReadLearnerInput(data, size, 4096);
    const auto [set, index] = learners.Learn(in);
    if (index < 0) return 0;
    const std::uint64_t span = set->SampleSpanSamples(std::size_t(index));
    if (span == 0 || in.format.nBlockAlign == 0 || span > in.bytes / in.format.nBlockAlign || set->HashCount() == 0)
        std::abort();
    return 0;
}
