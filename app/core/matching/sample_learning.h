#pragma once
// Learning one sample file into a detector: open it as a sample (44100 Hz,
// 16 bit, 1..10 s) or, when it is no such WAV or another channel is chosen,
// decode it into memory (decoded_sample.h); lend it to AddPattern16bit, and
// say in plain words why it was not learnt. The search worker and the
// add-time check share it; CSampleOpening lets many files be open at once
// for CPatternSet::AddPatterns16bit.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel_choice.h"
#include "decoded_sample.h"
#include "byte_stream.h"
#include "motifscan.h"
#include "sound_file_stream.h"
#include "stop_aware_stream.h"

struct SampleLearning {
    bool learnt = false;
    std::string reason;       // "OK" when learnt, else why not
    std::string warning;      // learnt, but e.g. "the file ends before its data chunk does"
    bool cut = false;         // shorter than its header declares: learnt shorter (warning) or refused
    std::int64_t keptMs = 0;  // what the learner keeps (0 when not opened)
    double seconds = 0.0;     // length of the recording's sample data (0 when not opened)
};

// Learns `path` as the detector's (or the shared set's) next pattern. A set
// `stop` ends the learner's reads early (the result then says not learnt).
SampleLearning LearnSampleFile(CMotifscan& detector, const std::string& path, const std::atomic<bool>& stop,
                               const ChannelChoice& channel = {});
SampleLearning LearnSampleFile(CPatternSet& patterns, const std::string& path, const std::atomic<bool>& stop,
                               const ChannelChoice& channel = {});

// Learners that take a sample's data whole in memory (the spectral and
// landmark matchers): opens `path` as the envelope matcher opens it, reads
// it and hands (data, bytes, format, reason) to `add`, which says whether
// it learnt it; `outcome` tells the result in plain words.
template <class Add>
void LearnWholeSample(const std::string& path, const std::atomic<bool>& stop, const ChannelChoice& channel,
                      SampleLearning& outcome, Add&& add);

// One sample file opened for the learner: Open, lend Stream() and Format()
// to AddPattern16bit or AddPatterns16bit, then Conclude with its answer.
// Not movable: the stream lent refers to this object.
class CSampleOpening {
public:
    CSampleOpening() = default;
    CSampleOpening(const CSampleOpening&) = delete;
    CSampleOpening& operator=(const CSampleOpening&) = delete;

    // False when the file cannot be learnt at all; Result() says why.
    bool Open(const std::string& path, const std::atomic<bool>& stop, const ChannelChoice& channel);
    CIHarklingStream* Stream() { return m_guarded.get(); }
    const tWAVEFORMATEX& Format() const { return m_format; }
    std::uint32_t DataBytes() const { return m_size; }  // what Stream() holds after Seek(0)
    // The whole sample data, for learners that take it in memory. False
    // (and `reason` set) when it cannot be read to its end.
    bool ReadAll(std::vector<unsigned char>& data, std::string& reason);
    // The outcome once the learner answered `learnt` (Open succeeded).
    const SampleLearning& Conclude(bool learnt);
    const SampleLearning& Result() const { return m_result; }
    std::size_t HeldBytes() const { return m_decoded.bytes.size(); }  // decoded into memory

private:
    SampleLearning m_result;
    tWAVEFORMATEX m_format{};
    std::uint32_t m_size = 0;
    std::string m_warning;
    CSoundFileStream m_file;
    DecodedSample m_decoded;
    std::unique_ptr<CByteStream> m_memory;        // over m_decoded
    std::unique_ptr<CStopAwareStream> m_guarded;  // what the learner reads
};

template <class Add>
void LearnWholeSample(const std::string& path, const std::atomic<bool>& stop, const ChannelChoice& channel,
                      SampleLearning& outcome, Add&& add) {
    CSampleOpening sample;
    if (!sample.Open(path, stop, channel)) {
        outcome.reason = sample.Result().reason;
        return;
    }
    std::vector<unsigned char> data;
    if (!sample.ReadAll(data, outcome.reason)) return;
    if (!add(data.data(), data.size(), sample.Format(), outcome.reason)) return;
    outcome.learnt = true;
    outcome.reason = "OK";
}
