/*
 * Turns one sample file into a pattern for either learner. LearnInto tries the WAV sample opener
 * only for unmixed channel 0, and otherwise falls back to decoding into memory. It then lends
 * whichever stream it has, wrapped so that a stop ends the reads, to AddPattern16bit. The result
 * carries the recording's length, what the learner keeps and a plain-words reason; LearnRefusal
 * explains a refusal by the learner's frame range.
 */
#include "sample_learning.h"

#include <cstdio>
#include <memory>

#include "memory_stream.h"
#include "sample_decoding.h"
#include "search_input.h"
#include "standard_detector.h"
#include "stop_aware_stream.h"
#include "wav_open.h"

namespace {

std::string Seconds(std::uint64_t frames, unsigned rate) {
    char text[32];
    // Three decimals; a zero rate gives "0.000" instead of dividing by zero. For example, 66150
    // frames at 44100 Hz give "1.500".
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
    // An empty verdict means the length is inside the learnable range, so the refusal had another
    // cause (a stop, for one) and no range is quoted.
    const char* verdict = frames < range.least ? "too short to learn: " : frames > range.most ? "too long to learn: " : "";
    if (!*verdict) return "cannot be learnt";
    return verdict + Seconds(frames, rate) + " s (" + std::to_string(frames) + " frames); samples of " +
           Seconds(range.least, rate) + " to " + Seconds(range.most, rate) + " s (" + std::to_string(range.least) +
           " to " + std::to_string(range.most) + " frames) at " + std::to_string(rate) + " Hz are learnt";
}

// Both learners take a recording the same way.
template <class Learner>
SampleLearning LearnInto(Learner& learner, const std::string& path, const std::atomic<bool>& stop,
                         const ChannelChoice& channel) {
    SampleLearning result;
    tWAVEFORMATEX format{};
    // The format starts at the learner's rate and width before the opener fills in the rest; size
    // stays 0 when the opener is not asked or refuses, which selects the decoding road below.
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
        if (!DecodeSampleAfterWav(path, standard_detector::kSampleRate, channel, error, decoded, result.reason))
            return result;
        memory = std::make_unique<CMemoryStream>(decoded.bytes);
        format = MonoFormat(standard_detector::kSampleRate);
        size = std::uint32_t(decoded.bytes.size());
        // The length comes from the decoded input's own frames and rate, that is the recording as
        // it was, not the resampled bytes.
        result.seconds = double(decoded.inputFrames) / decoded.inputRate;
    }
    result.keptMs = standard_detector::KeptMilliseconds(size, format);
    // The memory stream, when there is one, lives in `memory` until after AddPattern16bit has read
    // it.
    CStopAwareStream guarded(memory ? static_cast<CIHarklingStream&>(*memory) : stream, stop);
    // A zero from the learner is a refusal, including reads cut short by `stop`; the message is
    // worked out from the size and format that were actually handed over.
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
                               const std::atomic<bool>& stop, const ChannelChoice& channel) {
    return LearnInto(detector, path, stop, channel);
}

SampleLearning LearnSampleFile(CPatternSet& patterns, const std::string& path,
                               const std::atomic<bool>& stop, const ChannelChoice& channel) {
    return LearnInto(patterns, path, stop, channel);
}
