#pragma once
// CParallelMatcher searches one input on several threads: one analysis front
// end (a CMotifscan running Analyse) turns the blocks into feature frames,
// and the matching of the patterns, split into slices of consecutive
// patterns, runs on every thread (the caller's included) against those
// frames (CMotifscan::Match). The caller's thread runs the front end of the
// next frames while the other threads match the previous ones, then helps
// them; slices are taken one at a time, so the load evens out.
//
// The events of a block are exactly those one detector with every pattern
// reports for that block with the same settings: the same patterns, sample
// counts and score bits, in its order (frame by frame, highest pattern
// index first). They arrive later, in block order: blocks are matched in
// groups of some thousand frames, and each block's events are handed to
// `onBlock` on the caller's thread, from a later Feed or from Finish.
// Blocks without events are not reported.
//
//   CParallelMatcher matcher(2, [&](std::uint64_t tag, const auto& events) { post(tag, events); });
//   if (!matcher.Start(set, 0.7f, 0.2f, {}, inputFormat)) fail();
//   while (read(block)) matcher.Feed(block, bytes, blockEndSeconds);
//   matcher.Finish();
//
// With one thread there is no other thread and no delay: each Feed runs one
// detector with every pattern and reports the block at once.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "motifscan.h"

class CParallelMatcher {
public:
    struct Event {
        unsigned short pattern;        // index in the pattern set
        unsigned long long endSample;  // as CMotifscan::GetEventSampleCount
        float score;                   // as CMotifscan::GetEventScore
    };
    using BlockEvents = std::function<void(std::uint64_t tag, const std::vector<Event>& events)>;

    // `threads` in all, the caller's included (at least 1).
    CParallelMatcher(int threads, BlockEvents onBlock);
    ~CParallelMatcher();  // stops the threads; events not yet reported are dropped
    CParallelMatcher(const CParallelMatcher&) = delete;
    CParallelMatcher& operator=(const CParallelMatcher&) = delete;

    // Sets up the standard detector configuration with the set's patterns
    // attached (shared), the match and coarse thresholds, the thresholds of
    // single patterns (by pattern index; unset or past the end: `threshold`)
    // and the input's format. False when a detector cannot be set up. Once.
    bool Start(const CPatternSet& patterns, float threshold, float coarseThreshold,
               const std::vector<std::optional<float>>& patternThresholds, const tWAVEFORMATEX& format);
    // The next block of the input, as CMotifscan::Process takes it; `tag`
    // comes back with its events. May throw std::bad_alloc (a full event list).
    void Feed(const unsigned char* data, int byteCount, std::uint64_t tag);
    // Matches what is left and reports it. May throw std::bad_alloc.
    void Finish();

private:
    struct Slice {
        unsigned short first;  // its first pattern's index in the set
        std::unique_ptr<CMotifscan> detector;
    };
    // Frames of consecutive blocks, matched together.
    struct Group {
        FRAME_BLOCK frames;
        std::vector<std::pair<std::uint64_t, unsigned long long>> blocks;  // tag, samples fed at its end
    };

    void Dispatch();     // hands the filling group to the threads
    void HelpAndWait();  // matches slices of the group in flight until all are done
    void Report(Group& group);
    bool Grab(std::uint64_t generation, int& slice);
    void MatchSlice(int slice);
    void ThreadMain();

    const int m_threads;
    const BlockEvents m_onBlock;
    std::unique_ptr<CMotifscan> m_single;  // one thread: the whole search
    CMotifscan m_front;
    std::vector<Slice> m_slices;
    Group m_groups[2];
    int m_filling = 0;        // the group Feed appends to; the other may be in flight
    bool m_inFlight = false;
    FRAME_BLOCK m_blockFrames;
    unsigned long long m_fed = 0;  // samples
    unsigned m_blockAlign = 2;
    std::vector<Event> m_events;   // scratch of Report

    // Shared with the threads, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;  // a new group or quit
    std::condition_variable m_done;  // every slice of the group matched
    std::uint64_t m_generation = 0;
    const FRAME_BLOCK* m_matching = nullptr;
    int m_nextSlice = 0;
    int m_slicesDone = 0;
    bool m_failed = false;  // a slice could not grow its event list
    bool m_quit = false;
    std::vector<std::thread> m_workers;
};
