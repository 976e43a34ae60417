#include "sample_learning.h"

#include <cstdio>

#include "standard_detector.h"
#include "stop_aware_stream.h"
#include "wav_open.h"

namespace {

std::string Seconds(std::uint64_t frames, unsigned rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", rate ? double(frames) / rate : 0.0);
    return text;
}

// Why the learner refused a recording the opener accepted: it measures the
// length its own way (whole milliseconds less a 5 ms margin), so the
// message gives the file's length and the exact range it takes.
std::string LearnRefusal(std::uint32_t dataBytes, const tWAVEFORMATEX& format) {
    const standard_detector::FrameRange range = standard_detector::LearnableFrames(format);
    const std::uint64_t frames = format.nBlockAlign ? dataBytes / format.nBlockAlign : 0;
    const unsigned rate = format.nSamplesPerSec;
    const char* verdict = frames < range.least ? "too short to learn: " : frames > range.most ? "too long to learn: " : "";
    if (!*verdict) return "cannot be learnt";
    return verdict + Seconds(frames, rate) + " s (" + std::to_string(frames) + " frames); samples of " +
           Seconds(range.least, rate) + " to " + Seconds(range.most, rate) + " s (" + std::to_string(range.least) +
           " to " + std::to_string(range.most) + " frames) at " + std::to_string(rate) + " Hz are learnt";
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
        result.reason = LearnRefusal(size, format);
        return result;
    }
    result.learnt = true;
    result.reason = "OK";
    result.warning = error.warning;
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
