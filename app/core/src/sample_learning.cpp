#include "sample_learning.h"

#include <memory>

#include "decoded_sample.h"
#include "memory_stream.h"
#include "search_input.h"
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
SampleLearning LearnInto(Learner& learner, const std::string& path, const std::atomic<bool>& stop,
                         const ChannelChoice& channel) {
    SampleLearning result;
    tWAVEFORMATEX format{};
    format.nSamplesPerSec = standard_detector::kSampleRate;
    format.wBitsPerSample = standard_detector::kBitsPerSample;
    CSoundFileStream stream;
    WavOpenError error;
    std::uint32_t size = 0;
    if (!channel.mix && channel.index == 0) size = OpenSampleFile(path, stream, format, &error);
    const std::uint64_t bytesPerSecond = std::uint64_t(format.nBlockAlign) * format.nSamplesPerSec;
    result.seconds = bytesPerSecond ? double(size) / double(bytesPerSecond) : 0.0;
    // Not a 44.1 kHz 16-bit WAV heard on channel 0: decoded into memory.
    DecodedSample decoded;
    std::unique_ptr<CMemoryStream> memory;
    if (size == 0) {
        // The WAV reader read a file it knows wholly and found it too short
        // or too long: decoding it would only say so again.
        if (IsFileFault(error.fault) || error.fault == WavFault::TooShort || error.fault == WavFault::TooLong) {
            result.reason = error.text;
            return result;
        }
        if (!DecodeSample(path, standard_detector::kSampleRate, channel, decoded, result.reason)) return result;
        memory = std::make_unique<CMemoryStream>(decoded.bytes);
        format = MonoFormat(standard_detector::kSampleRate);
        size = std::uint32_t(decoded.bytes.size());
        result.seconds = double(decoded.inputFrames) / decoded.inputRate;
    }
    result.keptMs = standard_detector::KeptMilliseconds(size, format);
    CStopAwareStream guarded(memory ? static_cast<CIHarklingStream&>(*memory) : stream, stop);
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
                               const std::atomic<bool>& stop, const ChannelChoice& channel) {
    return LearnInto(detector, path, stop, channel);
}

SampleLearning LearnSampleFile(CPatternSet& patterns, const std::string& path,
                               const std::atomic<bool>& stop, const ChannelChoice& channel) {
    return LearnInto(patterns, path, stop, channel);
}
