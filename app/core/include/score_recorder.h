#pragma once
// What a recording sound search hands on instead of events
// (SoundSearchRequest::recorder), for tuning and plots.
//
// Such a search opens the input and learns the samples like any other, but
// matches with repeats not suppressed at the recorder's floor threshold
// (per-sample thresholds do not apply): every frame of every pattern whose
// coarse test passes and whose score reaches the floor comes back, whether
// a search would hold the pattern there or not. Nothing is posted as a
// SearchEvent; InputInfo, sample statuses, progress and SearchDone come as
// usual. A search at any threshold t at or above the floor finds pattern i
// in exactly those frames a replay picks from these scores: the first
// whose score passes t (CMotifscan::PassesMatch with MatchThresholdSq(t)),
// then the next one at least F + 2 frames later, and so on.
//
// Calls come on the worker thread in this order: Begin, Pattern for each
// learnt pattern (learning order), then per block of the input the scores
// of its frames (oldest frame first) and the block's end.

#include <cstdint>
#include <string>

struct RecordedPattern {
    int entry = -1;        // sample list entry it was learnt from
    std::string path;      // that entry's path
    int frames = 0;        // F, the pattern's length in frames
    double seconds = 0.0;  // span in the input: a find starts this much before its end
};

class IScoreRecorder {
public:
    virtual ~IScoreRecorder() = default;

    // The lowest match threshold the recorder cares about (above 0).
    virtual float Floor() const = 0;
    // Input frames per second and per analysis frame.
    virtual void Begin(std::uint32_t sampleRate, int samplesPerFrame) = 0;
    virtual void Pattern(const RecordedPattern& pattern) = 0;
    // Pattern `pattern` (learning order) scored `score` (the detector's
    // event score, the smallest per-band ratio) in the frame that completed
    // when `endSample` input frames had been fed.
    virtual void Score(unsigned short pattern, std::uint64_t endSample, float score) = 0;
    // A block ended after `endSample` input frames; its events' time in
    // whole seconds (SearchEvent::seconds) is `seconds`.
    virtual void BlockEnd(std::uint64_t endSample, std::uint32_t seconds) = 0;
};
