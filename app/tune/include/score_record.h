#pragma once
// CScoreRecord: what a recording search (score_recorder.h) leaves of one
// input, enough to replay exactly the search at any of a fixed list of
// thresholds, and a coarse score curve for plots.
//
// For each threshold t of the list and each pattern, a replay picks the
// frames a search at t would find, by the matcher's rule (ReplayRule,
// score_recorder.h): the first recorded frame able to find whose score
// passes t, then the first one at least the pattern's hold later, and so
// on. The record follows those greedy chains for every
// listed threshold as the scores arrive and keeps only frames that start a
// find at some listed threshold, with their exact score; a replay over
// that subset picks the same frames as over all of them, because each
// frame a chain picks is kept. So memory grows with the finds, not with the
// frames scored. A threshold not in the list cannot be replayed.
//
//   CScoreRecord record(TuneThresholds());
//   request.recorder = &record;   // then run the search to its end
//   std::vector<SearchEvent> at70 = record.Finds(0.7f);

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "score_recorder.h"
#include "search_messages.h"

// 0.05, 0.06, ... 1.00: float(k / 100.0), which for multiples of 5 is the
// dialog slider's float((M - P) / 20.0) as well.
std::vector<float> TuneThresholds();

// One find of a replay: the frame's end and its recorded score.
struct RecordedFind {
    std::uint64_t endSample = 0;  // input frames fed when the frame completed
    float score = 0.0f;           // as the matcher records it (ReplayRule::shown shows it)
    std::uint64_t span = 0;       // its own span in input samples (Placed); 0: the pattern's
    double seconds = 0.0;         // the same in seconds
    float stretch = 1.0f;
};

class CScoreRecord final : public IScoreRecorder {
public:
    // Thresholds above 0, in any order (kept sorted, without repeats).
    explicit CScoreRecord(std::vector<float> thresholds);

    const std::vector<float>& Thresholds() const { return m_thresholds; }
    bool Tracks(float threshold) const;

    // IScoreRecorder, called by the search.
    float Floor() const override;
    void Begin(std::uint32_t sampleRate, int samplesPerFrame, const ReplayRule& rule) override;
    void Pattern(const RecordedPattern& pattern) override;
    void Score(unsigned short pattern, std::uint64_t endSample, float score, bool canFind) override;
    void Placed(unsigned short pattern, std::uint64_t endSample, float score, std::uint64_t span, double seconds,
                float stretch) override;
    void BlockEnd(std::uint64_t endSample, std::uint32_t seconds) override;

    const std::vector<RecordedPattern>& Patterns() const { return m_patterns; }
    std::uint32_t SampleRate() const { return m_sampleRate; }
    int SamplesPerFrame() const { return m_samplesPerFrame; }
    const ReplayRule& Rule() const { return m_rule; }
    double Seconds() const;  // of input read

    // The finds of pattern `pattern` at `threshold`, in time order. Throws
    // std::invalid_argument for a threshold not tracked.
    std::vector<RecordedFind> PatternFinds(unsigned short pattern, float threshold) const;
    // Every pattern's finds with pattern i at thresholds[i] (all tracked),
    // as a search gives them: after the arbitration across samples when
    // the rule asks for it (the patterns' spans placing each find).
    std::vector<std::vector<RecordedFind>> SearchFinds(const std::vector<float>& thresholds) const;
    // The same finds handed to `visit` one pattern at a time, in pattern
    // order: at low thresholds far fewer of them are held at once.
    void VisitSearchFinds(const std::vector<float>& thresholds,
                          const std::function<void(unsigned short, const std::vector<RecordedFind>&)>& visit) const;
    // The events a search would post with pattern i at thresholds[i] (all
    // tracked), ordered by end, then pattern index. Fields as the search
    // fills them (tag 0).
    std::vector<SearchEvent> Finds(const std::vector<float>& thresholds) const;
    std::vector<SearchEvent> Finds(float threshold) const;

    // Per pattern the highest score (as shown) in each stretch of
    // CurveSeconds(); 0 where no frame reached the floor.
    const std::vector<float>& Curve(unsigned short pattern) const { return m_lanes[pattern].curve; }
    double CurveSeconds() const;

    std::uint64_t ScoredFrames() const { return m_scored; }  // frames handed in
    std::size_t KeptFrames() const;                          // frames kept
    std::size_t Bytes() const;                               // memory held by the record, about

private:
    // A frame that starts a find at some tracked threshold: the low 32 bits
    // of its index (the high ones in Lane::highs) and its exact score.
    struct Kept {
        std::uint32_t frameLow;
        float score;
    };
    // What a Placed frame carries beyond its score.
    struct Placing {
        std::uint64_t span;  // 0: the pattern's
        double seconds;
        float stretch;
    };
    // Deques, not vectors: a record of many frames grows in small blocks,
    // without a vector's spare capacity or its copy while growing.
    struct Lane {
        std::deque<Kept> kept;
        // (first kept index, high 32 bits) wherever the high bits change.
        std::vector<std::pair<std::size_t, std::uint32_t>> highs;
        // One per kept frame from the first one carrying its own placing
        // on; those before it, and all when empty, carry the defaults.
        std::deque<Placing> placings;
        std::vector<std::uint64_t> next;  // per threshold: first frame a find may start
        std::vector<float> curve;
    };
    void Add(unsigned short pattern, std::uint64_t endSample, float score, bool canFind, std::uint64_t span,
             double seconds, float stretch);
    // Kept indices of the frames a replay of `pattern` at `threshold` picks.
    std::vector<std::size_t> Chain(unsigned short pattern, float threshold) const;
    RecordedFind FindAt(unsigned short pattern, std::size_t index) const;
    // Drops from `chains` the finds the arbitration across samples drops.
    void Arbitrate(std::vector<std::vector<std::size_t>>& chains) const;
    static void Keep(Lane& lane, std::uint64_t frame, float score, std::uint64_t span, double seconds, float stretch);
    void Coarsen();

    std::vector<float> m_thresholds;
    ReplayRule m_rule;
    std::vector<float> m_keys;  // the rule's key of each threshold
    std::vector<RecordedPattern> m_patterns;
    std::vector<Lane> m_lanes;
    std::vector<std::uint64_t> m_blockEnds;  // input frames fed at each block's end
    std::vector<std::uint32_t> m_blockSeconds;
    std::uint32_t m_sampleRate = 0;
    int m_samplesPerFrame = 1;
    std::uint32_t m_endOffset = 0;    // of frame ends past a multiple of m_samplesPerFrame
    std::uint32_t m_curveFrames = 1;  // frames per curve point, doubled as needed
    std::uint64_t m_scored = 0;
};
