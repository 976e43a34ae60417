#pragma once
// Learning one sample file into a detector: open it as a sample (44100 Hz,
// 16 bit, 1..10 s) or, when it is no such WAV or another channel is chosen,
// decode it into memory (decoded_sample.h); lend it to AddPattern16bit, and
// say in plain words why it was not learnt. The search worker and the
// add-time check share it.

#include <atomic>
#include <cstdint>
#include <string>

#include "channel_choice.h"
#include "motifscan.h"

struct SampleLearning {
    bool learnt = false;
    std::string reason;        // "OK" when learnt, else why not
    std::string warning;       // learnt, but e.g. "the file ends before its data chunk does"
    std::int64_t keptMs = 0;   // what the learner keeps (0 when not opened)
    double seconds = 0.0;      // length of the recording's sample data (0 when not opened)
};

// Learns `path` as the detector's (or the shared set's) next pattern. A set
// `stop` ends the learner's reads early (the result then says not learnt).
SampleLearning LearnSampleFile(CMotifscan& detector, const std::string& path,
                               const std::atomic<bool>& stop, const ChannelChoice& channel = {});
SampleLearning LearnSampleFile(CPatternSet& patterns, const std::string& path,
                               const std::atomic<bool>& stop, const ChannelChoice& channel = {});
