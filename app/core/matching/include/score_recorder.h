#pragma once
// What a recording sound search hands on instead of events
// (SoundSearchRequest::recorder), for tuning and plots.
//
// Such a search opens the input and learns the samples like any other, but
// matches with repeats not suppressed at the recorder's floor threshold
// (per-sample thresholds do not apply). Every frame of every pattern that
// scores at least the floor comes back, whether a search would hold the
// pattern there or not (the envelope matcher: frames its coarse test
// passes; the spectral matcher: every hop). Nothing is posted as a
// SearchEvent; InputInfo, sample statuses, progress and SearchDone come as
// usual.
//
// A search at any threshold t at or above the floor finds pattern i in
// exactly those frames a replay picks from these scores: among the frames
// handed in as able to find (canFind), the first that passes t
// (ReplayRule::passes(score, key(t))), then the next such one at least
// RecordedPattern::hold frames later, and so on. The envelope matcher:
// every frame can find, the score is the smallest per-band ratio compared
// as CMotifscan::PassesMatch with MatchThresholdSq(t), the hold F + 2. The
// spectral matcher: the frames that are local maxima (CSpecMatch::IsPeak,
// which no threshold changes) can find, the score is the correlation
// compared as CSpecMatch::PassesThreshold, the hold the template's length.
// The landmark matcher: its finds at the floor (Placed, each with its own
// span and stretch), each a "frame" of one input sample at its end, the
// hold 1; the score compared as CLandmarkMatch::PassesThreshold.
//
// Calls come on the worker thread in this order: Begin, Pattern for each
// learnt pattern (learning order), then the scores of each pattern in
// time order, and each block's end after its envelope scores (the spectral
// matcher's scores arrive up to a block of its own later, the last ones
// after the last block's end).

#include <cstdint>
#include <string>

struct RecordedPattern {
    int entry = -1;          // sample list entry it was learnt from
    std::string path;        // that entry's path
    int frames = 0;          // the pattern's length in frames
    int hold = 0;            // frames from a find to the first that may be the next
    double seconds = 0.0;    // span in the input: a find starts this much before its end
    std::uint64_t span = 0;  // the same in the recorded end samples' units
};

// How a matcher's finds follow from its recorded scores, in the matcher's
// own comparisons.
struct ReplayRule {
    float (*key)(float threshold) = nullptr;  // what a score is compared with
    bool (*passes)(float score, float key) = nullptr;
    float (*shown)(float score) = nullptr;  // SearchEvent::score of a find
    // SearchEvent::seconds: the find's own end in whole seconds (true), or
    // the end of the block it was found in (BlockEnd's seconds).
    bool ownSeconds = false;
    // The finds of all patterns at a threshold then pass the arbitration
    // across samples (find_arbiter.h), each spanning `span` samples up to
    // its end, as the search's own finds do.
    bool arbitrate = false;
    const char* scoreName = "";  // what the score is, for plots
};

class IScoreRecorder {
public:
    virtual ~IScoreRecorder() = default;

    // The lowest match threshold the recorder cares about (above 0).
    virtual float Floor() const = 0;
    // Input frames per second and per analysis frame; the find rule.
    virtual void Begin(std::uint32_t sampleRate, int samplesPerFrame, const ReplayRule& rule) = 0;
    virtual void Pattern(const RecordedPattern& pattern) = 0;
    // Pattern `pattern` (learning order) scored `score` in the frame that
    // completed when `endSample` input frames had been fed; `canFind`: the
    // frame may be a find at some threshold (else it only shows on plots).
    virtual void Score(unsigned short pattern, std::uint64_t endSample, float score, bool canFind) = 0;
    // A whole find that can find at any threshold it passes, with its own
    // span (in the samples of endSample, and in seconds as SearchEvent's
    // patternSeconds) and stretch: the landmark matcher's finds. Recorders
    // that keep no spans take it as a score.
    virtual void Placed(unsigned short pattern, std::uint64_t endSample, float score, std::uint64_t span,
                        double seconds, float stretch) {
        (void)span;
        (void)seconds;
        (void)stretch;
        Score(pattern, endSample, score, true);
    }
    // A block ended after `endSample` input frames; its events' time in
    // whole seconds (SearchEvent::seconds) is `seconds`.
    virtual void BlockEnd(std::uint64_t endSample, std::uint32_t seconds) = 0;
};
