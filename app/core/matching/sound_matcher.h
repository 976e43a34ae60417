#pragma once
// What the sound search needs of a matcher: learn an opened sample, take
// the thresholds and the input format, look at blocks, and hand over its
// finds in the order and with the times the search posts them. Each kind
// is made through its row in matcher_registry.cpp (envelope_matcher.h,
// spectral_matcher.h); `threads` > 1 lets it work on that many threads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "score_recorder.h"
#include "sound_search.h"
#include "wave_format.h"

// Which request entry a learnt pattern came from, so results name it even
// when earlier entries were refused.
struct MatcherPattern {
    int entry = -1;
    std::string path;
    double seconds = 0.0;    // span in the input
    std::uint64_t span = 0;  // the same in the matcher's input samples
};

struct MatcherFind {
    unsigned short pattern = 0;   // in learning order
    std::uint32_t seconds = 0;    // the time the result line shows
    std::uint64_t endSample = 0;  // input frames up to the end of the match
    float score = 0.0f;           // 0 .. 1
    std::uint64_t span = 0;       // the find's own span in input samples; 0: the pattern's
    float stretch = 1.0f;         // the span over the pattern's (the landmark matcher)
};

class ISoundMatcher {
public:
    virtual ~ISoundMatcher() = default;

    // False when the matcher cannot be set up. `recording`: for a score
    // recorder (repeats not suppressed, no finds of its own).
    virtual bool Init(bool recording) = 0;
    // Takes the samples learnt for this kind (SamplesForSearch), shared.
    virtual void Attach(std::shared_ptr<const CLearntSamples> samples) = 0;
    virtual void SetThreshold(float match, float coarse) = 0;
    virtual void SetPatternThreshold(unsigned short pattern, float match) = 0;
    virtual bool SetWaveParam(const tWAVEFORMATEX& format) = 0;  // false: cannot read it
    // True when finds are waiting.
    virtual bool Process(const unsigned char* data, std::size_t byteCount) = 0;
    virtual bool Finish() = 0;  // end of the input
    // The search stops before the input's end: makes waiting the finds of
    // every block fed so far that one thread would have handed over by
    // now (matching on other threads may lag some blocks behind). True
    // when finds are waiting.
    virtual bool CatchUp() = 0;
    // Moves the waiting finds to `out` in posting order. `blockSeconds`:
    // the end of the latest block in whole seconds.
    virtual void TakeFinds(std::uint32_t blockSeconds, unsigned liveRate, std::vector<MatcherFind>& out) = 0;

    // Recording (after Init(true)): a pattern's length in frames and its
    // hold after a find, input samples per frame, the find rule, one
    // block's scores handed to the recorder (without its BlockEnd), and at
    // the end of the input the scores still held back.
    virtual int PatternFrames(unsigned short pattern) const = 0;
    virtual int PatternHold(unsigned short pattern) const = 0;
    virtual int SamplesPerFrame(unsigned liveRate) const = 0;
    virtual ReplayRule Rule() const = 0;
    virtual void RecordBlock(IScoreRecorder& recorder, const unsigned char* data, std::size_t bytes,
                             std::size_t blockAlign, std::size_t patterns) = 0;
    virtual void FinishRecording(IScoreRecorder& recorder) = 0;

    // Arbitration across samples (find_arbiter.h), for the matchers that
    // do it (on unless turned off here, before the input; the replay rule
    // says so), and the span in input samples that places a pattern's
    // finds for it.
    virtual void SetArbitration(bool) {}
    virtual std::uint64_t PatternSpan(unsigned short) const { return 0; }
};
