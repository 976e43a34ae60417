#pragma once
// CParallelMatcher searches one input on several threads: one analysis front
// end (a CMotifscan running Analyse) turns the blocks into feature frames,
// and the matching of the patterns, split into slices of consecutive
// patterns, runs on every thread (the caller's included) against those
// frames (CMotifscan::Match). Frames go to the slices in groups of some
// thousand frames; each slice matches the groups in order, any thread may
// take a slice's next group, and up to four groups are under way at once,
// so no thread waits for another at each group. The caller's thread runs
// the front end and matches only while all four groups are under way.
//
// The events of a block are exactly those one detector with every pattern
// reports for that block with the same settings: the same patterns, sample
// counts and score bits, in its order (frame by frame, highest pattern
// index first). They arrive later, in block order: each block's events are
// handed to `onBlock` on the caller's thread, from a later Feed or from
// Finish. Blocks without events are not reported.
//
//   CParallelMatcher matcher(2, [&](std::uint64_t tag, const auto& events) { post(tag, events); });
//   if (!matcher.Start(set, 0.7f, 0.2f, {}, inputFormat)) fail();
//   while (read(block)) matcher.Feed(block, bytes, blockEndSeconds);
//   matcher.Finish();
//
// With one thread, or fewer than 8 patterns (too little matching to be
// worth handing over), there is no other thread and no delay: each Feed
// runs one detector with every pattern and reports the block at once.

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
        std::uint64_t next = 0;  // the group it matches next
        bool busy = false;
    };
    // Frames of consecutive blocks, matched together, and what each slice
    // found in them.
    struct Group {
        FRAME_BLOCK frames;
        std::vector<std::pair<std::uint64_t, unsigned long long>> blocks;  // tag, samples fed at its end
        std::vector<std::vector<Event>> found;  // per slice, pattern indices in the set
        int slicesDone = 0;
    };
    static constexpr int kGroups = 4;  // under way at once, the filling one included

    void Dispatch();                          // hands the filling group to the slices
    void MatchUntil(std::uint64_t reported);  // helps until that many groups are reported
    void Report(Group& group);
    // A slice whose next group is handed out; false when none is free.
    bool Grab(std::unique_lock<std::mutex>& lock, int& slice, std::uint64_t& group);
    void MatchSlice(std::unique_lock<std::mutex>& lock, int slice, std::uint64_t group);
    void MatchOrWait(std::unique_lock<std::mutex>& lock);  // a free slice's next group, or a wait
    void ThreadMain();

    const int m_threads;
    const BlockEvents m_onBlock;
    std::unique_ptr<CMotifscan> m_single;  // one thread: the whole search
    CMotifscan m_front;
    std::vector<Slice> m_slices;
    Group m_groups[kGroups];       // group g in m_groups[g % kGroups]
    std::uint64_t m_filling = 0;   // the group Feed appends to
    std::uint64_t m_reported = 0;  // groups reported so far
    FRAME_BLOCK m_blockFrames;
    unsigned long long m_fed = 0;  // samples
    unsigned m_blockAlign = 2;
    std::vector<Event> m_events;   // scratch of Report and the one-thread path

    // Shared with the threads, under m_mutex: the slices' next groups and
    // busy flags, the groups' slicesDone and found, m_dispatched.
    std::mutex m_mutex;
    std::condition_variable m_changed;  // work handed out or finished, or quit
    std::uint64_t m_dispatched = 0;     // groups handed to the slices
    bool m_failed = false;              // a slice could not grow its event list
    bool m_quit = false;
    std::vector<std::thread> m_workers;
};
