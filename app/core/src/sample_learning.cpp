#include "sample_learning.h"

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

// Both learners take a recording the same way.
template <class Learner>
SampleLearning LearnInto(Learner& learner, const std::string& path, const std::atomic<bool>& stop) {
    SampleLearning result;
    tWAVEFORMATEX format{};
    format.nSamplesPerSec = standard_detector::kSampleRate;
    format.wBitsPerSample = standard_detector::kBitsPerSample;
    CSoundFileStream stream;
    WavOpenError error;
    const std::uint32_t size = OpenSampleFile(path, stream, format, &error);
    if (size == 0) {
        result.reason = error.text.empty() ? "cannot be used" : error.text;
        return result;
    }
    const std::uint64_t bytesPerSecond = std::uint64_t(format.nBlockAlign) * format.nSamplesPerSec;
    result.seconds = bytesPerSecond ? double(size) / double(bytesPerSecond) : 0.0;
    result.keptMs = standard_detector::KeptMilliseconds(size, format);
    CStopAwareStream guarded(stream, stop);
    if (learner.AddPattern16bit(&guarded, format, 0) == 0) {
        result.reason = LearnRefusal(result.keptMs);
        return result;
    }
    result.learnt = true;
    result.reason = "OK";
    return result;
}

}  // namespace

SampleLearning LearnSampleFile(CMotifscan& detector, const std::string& path,
                               const std::atomic<bool>& stop) {
    return LearnInto(detector, path, stop);
}

SampleLearning LearnSampleFile(CPatternSet& patterns, const std::string& path,
                               const std::atomic<bool>& stop) {
    return LearnInto(patterns, path, stop);
}
