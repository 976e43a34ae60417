/*
 * Opens one sample file for a learner and turns the learner's answer into a SampleLearning. Open
 * tries the WAV opener for unmixed channel 0. It decodes the file into memory for any other
 * channel, or when that opener declines without a file fault or a length verdict, and it wraps the
 * source in a stop-aware stream. The learner then reads Stream() and Format(), or ReadAll copies
 * the whole data. Conclude records the answer and explains a refusal by comparing the data length
 * with the learnable frame range.
 */
#include "sample_learning.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "decoded_sample.h"
#include "search_input.h"
#include "standard_detector.h"
#include "stop_aware_stream.h"
#include "wav_open.h"

namespace {

// Gives frames as seconds with three decimals; a zero rate gives 0.000 instead of dividing by
// zero.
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
    // A zero block alignment counts as zero frames instead of dividing by zero.
    const std::uint64_t frames = format.nBlockAlign ? dataBytes / format.nBlockAlign : 0;
    const unsigned rate = format.nSamplesPerSec;
    const char* verdict = frames < range.least  ? "too short to learn: "
                          : frames > range.most ? "too long to learn: "
                                                : "";
    // A length inside the range means the learner refused for some other reason, so no range is
    // quoted.
    if (!*verdict) return "cannot be learnt";
    return verdict + Seconds(frames, rate) + " s (" + std::to_string(frames) + " frames); samples of " +
           Seconds(range.least, rate) + " to " + Seconds(range.most, rate) + " s (" + std::to_string(range.least) +
           " to " + std::to_string(range.most) + " frames) at " + std::to_string(rate) + " Hz are learnt";
}

}  // namespace

bool CSampleOpening::Open(const std::string& path, const std::atomic<bool>& stop, const ChannelChoice& channel) {
    SampleLearning& result = m_result;
    tWAVEFORMATEX& format = m_format;
    format.nSamplesPerSec = standard_detector::kSampleRate;
    format.wBitsPerSample = standard_detector::kBitsPerSample;
    WavOpenError error;
    std::uint32_t size = 0;
    // Only unmixed channel 0 goes to the WAV opener; for any other choice, size stays 0 and the
    // decoder below takes the file.
    if (!channel.mix && channel.index == 0) size = OpenSampleFile(path, m_file, format, &error);
    const std::uint64_t bytesPerSecond = std::uint64_t(format.nBlockAlign) * format.nSamplesPerSec;
    // With no usable format, seconds is 0 instead of a division by zero.
    result.seconds = bytesPerSecond ? double(size) / double(bytesPerSecond) : 0.0;
    // Not a 44.1 kHz 16-bit WAV heard on channel 0: decoded into memory.
    if (size == 0) {
        // The WAV reader read a file it knows wholly and found it too short
        // or too long: decoding it would only say so again.
        if (IsFileFault(error.fault) || error.fault == WavFault::TooShort || error.fault == WavFault::TooLong) {
            result.reason = error.text;
            return false;
        }
        std::string decodeReason;
        if (!DecodeSample(path, standard_detector::kSampleRate, channel, m_decoded, decodeReason)) {
            // The message weighs both readers' verdicts, and cut records a damaged decode.
            result.reason = BothReadersRefuse(error.fault, error.text, m_decoded.recognised, decodeReason);
            result.cut = m_decoded.damaged;
            return false;
        }
        m_memory = std::make_unique<CByteStream>(m_decoded.bytes);
        // The decoded bytes are mono at the detector's rate, so the format is replaced to match
        // them.
        format = MonoFormat(standard_detector::kSampleRate);
        size = std::uint32_t(m_decoded.bytes.size());
        // The length comes from the decoder's input frames and rate, which is the recording's own
        // length, not that of the resampled bytes.
        result.seconds = double(m_decoded.inputFrames) / m_decoded.inputRate;
    }
    m_size = size;
    m_warning = error.warning;
    result.cut = error.cut;
    result.keptMs = standard_detector::KeptMilliseconds(size, format);
    // The learner reads through a stop-aware wrapper over the memory stream when decoding
    // happened, and over the WAV file otherwise; both are members, so the wrapper stays valid
    // while this object lives.
    m_guarded = std::make_unique<CStopAwareStream>(m_memory ? *m_memory : static_cast<CIHarklingStream&>(m_file), stop);
    return true;
}

bool CSampleOpening::ReadAll(std::vector<unsigned char>& data, std::string& reason) {
    CIHarklingStream& stream = *Stream();
    data.assign(DataBytes(), 0);
    std::size_t got = 0;
    // Seek must report success with a positive value first; otherwise got stays 0 and the read
    // fails.
    if (stream.Seek(0) > 0) {
        while (got < data.size()) {
            // Each call reads at most 64 KiB, so the count fits in an int; a short read just
            // loops.
            const int n = stream.Read(data.data(), int(got), int(std::min<std::size_t>(data.size() - got, 1 << 16)));
            // A zero or negative read ends the loop and leaves the data short.
            if (n <= 0) break;
            got += std::size_t(n);
        }
    }
    if (got < data.size()) {
        reason = "cannot be read to its end";
        return false;
    }
    return true;
}

const SampleLearning& CSampleOpening::Conclude(bool learnt) {
    m_result.learnt = learnt;
    // A refusal is explained from the data bytes and format that Open settled on.
    m_result.reason = learnt ? "OK" : LearnRefusal(m_size, m_format);
    // The opener's warning is passed on only with a learnt sample.
    m_result.warning = learnt ? m_warning : std::string();
    return m_result;
}

namespace {

// Both learners take a recording the same way.
template <class Learner>
SampleLearning LearnInto(Learner& learner, const std::string& path, const std::atomic<bool>& stop,
                         const ChannelChoice& channel) {
    CSampleOpening sample;
    if (!sample.Open(path, stop, channel)) return sample.Result();
    // A nonzero answer from AddPattern16bit counts as learnt.
    return sample.Conclude(learner.AddPattern16bit(sample.Stream(), sample.Format(), 0) != 0);
}

}  // namespace

SampleLearning LearnSampleFile(CMotifscan& detector, const std::string& path, const std::atomic<bool>& stop,
                               const ChannelChoice& channel) {
    return LearnInto(detector, path, stop, channel);
}

SampleLearning LearnSampleFile(CPatternSet& patterns, const std::string& path, const std::atomic<bool>& stop,
                               const ChannelChoice& channel) {
    return LearnInto(patterns, path, stop, channel);
}
