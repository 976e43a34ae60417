#pragma once
// Learnt samples: each one's check template, and one index over every
// sample's hashes at every stretch.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis.h"
#include "landmark.h"

namespace landmark {

constexpr unsigned kTauBits = 12;            // a hash's time in its sample: 0 .. 4095 frames
constexpr unsigned kMaxSampleFrames = 3445;  // 40 s at 44.1 kHz

inline std::uint32_t PackEntry(unsigned sample, unsigned stretch, unsigned tau) {
    return ((sample * kStretches + stretch) << kTauBits) | tau;
}
inline unsigned EntryLane(std::uint32_t e) { return e >> kTauBits; }  // sample * kStretches + stretch
inline unsigned EntryTau(std::uint32_t e) { return e & ((1u << kTauBits) - 1); }

constexpr unsigned kTonesPerFrame = 4;
constexpr float kToneRangeDb = 30.0f;  // a sample's tones: within this of its loudest bin

struct SampleModel {
    std::uint64_t spanSamples = 0;    // template span
    unsigned frames = 0;              // template frames L: frame j covers [j * kHop, j * kHop + kFrame)
    float scale = 0.0f;               // cell value = byte * scale
    std::vector<std::uint8_t> cells;  // L * kMelBands, frame by frame
    // Per frame the bins (1 ..) of its loudest held tones, kTonesPerFrame
    // slots each, 0 where unused.
    std::vector<std::uint16_t> tones;
};

// A hash that more entries than this share (of all samples and stretches:
// low rumble, steady tones) tells little and would cost most of the
// votes: it does not vote. Sets of a few dozen samples seldom have one.
constexpr std::uint32_t kCrowdedBucket = 256;

// What matchers share: immutable once made.
struct Learnt {
    LandmarkConfig config;
    std::vector<std::shared_ptr<const SampleModel>> samples;
    std::vector<std::uint32_t> offsets;  // 2^kHashBits + 1: a hash's entries are [offsets[h], offsets[h + 1])
    std::vector<std::uint32_t> entries;
    std::size_t Bytes() const;
    // A hash's entries that vote: [begin, end), empty when crowded.
    struct Range {
        std::uint32_t begin, end;
    };
    Range Voters(std::uint32_t hash) const {
        const std::uint32_t b = offsets[hash], e = offsets[hash + 1];
        return e - b > kCrowdedBucket ? Range{b, b} : Range{b, e};
    }
};

bool ValidConfig(const LandmarkConfig& c);

// One sample's pairs until a snapshot indexes them, by hash then entry,
// packed: the hash as its gap from the last (7 bits a byte, the top bit
// saying more follow) and the entry as its difference from the sample's
// first (under 2^kRelBits). About 3 bytes a pair instead of 8, for
// learning many samples stages tens of millions.
constexpr unsigned kRelBits = 15;
static_assert((kStretches << kTauBits) <= (1u << kRelBits), "a sample's entries fit");

struct StagedPairs {
    std::uint32_t first = 0;
    std::uint32_t lastHash = 0;
    std::vector<std::uint8_t> gaps;
    std::vector<std::uint16_t> rel;
    void Add(std::uint32_t hash, std::uint32_t entry);
    // Adds pairs keyed hash << kRelBits | (entry - first), in order, sized
    // exactly.
    void AddAll(const std::vector<std::uint64_t>& keys);
    template <class F>
    void Each(F&& f) const;
};

struct LearntSample;  // sample_learner.h

class CSampleSet {
public:
    bool Init(const LandmarkConfig& config);
    const LandmarkConfig& Config() const { return m_config; }
    bool Add(const unsigned char* data, std::size_t bytes, const tWAVEFORMATEX& format, unsigned channel,
             std::string& why);
    // Learns `count` samples in order, exactly as Add on each in turn
    // (the same samples, order and outcomes), each on one of up to
    // `threads` threads (the caller's among them).
    void AddAll(LandmarkSampleSource* sources, std::size_t count, unsigned threads);
    std::size_t Count() const { return m_samples.size(); }
    const SampleModel* Sample(std::size_t i) const { return i < m_samples.size() ? m_samples[i].get() : nullptr; }
    std::size_t HashCount() const;
    // The samples and their index as they stand (made once per change).
    std::shared_ptr<const Learnt> Snapshot() const;

private:
    // Takes a learnt sample as the next.
    void Take(LearntSample& sample);

    LandmarkConfig m_config;
    bool m_ready = false;
    std::unique_ptr<CFrameAnalyser> m_analyser;
    std::vector<std::shared_ptr<const SampleModel>> m_samples;
    mutable std::vector<StagedPairs> m_staged;  // per sample
    mutable std::mutex m_mutex;
    mutable std::shared_ptr<const Learnt> m_snapshot;
};

}  // namespace landmark
