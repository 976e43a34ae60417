#pragma once
// CParallelMatcher searches one input on several threads as a pipeline. The
// filter recurrence is serial and the largest part of a search with few
// patterns, so it gets a thread of its own (the filter thread, running one
// CMotifscan's Analyse on every block in order); everything around it runs
// beside it: the caller's thread reads the input, measures it, hands each
// block over (copied into one of kSlots slots, so at most kSlots blocks are
// under way and nothing is allocated per block once the slots have grown),
// matches, and reports. Matching (CMotifscan::Match against the frames of a
// block) is split, with enough patterns, into slices of consecutive
// patterns; any thread may match a slice's next block. The caller's thread
// matches when no slot is free, the filter thread only when it has no
// block to filter, further threads (more than two) whenever there is work.
// Threads that cannot go on sleep on condition variables (nothing spins);
// with one slice the caller's thread is woken only once half of the slots
// have work for it, so that the filter thread rarely pays for a wake-up. On a busy
// machine the threads share what cores there are: slower, the same events.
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
// With one thread there is no other thread and no delay: each Feed runs one
// detector with every pattern and reports the block at once.
//
// With one slice the search runs in epochs of whole blocks, each either as
// the pipeline or wholly on the caller's thread (filters, then matching, no
// hand-over; the filter thread sleeps), whichever the wall clock finds
// faster (CShapeChoice): the pipeline loses when the second core is taken.
// An epoch in the pipeline ends with every block reported, so the caller's
// thread then owns both detectors. With several slices both threads have
// matching to do and the pipeline stays.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "motifscan.h"
#include "shape_choice.h"

// Epochs of the shape choice (one slice only): blocks an epoch, and epochs
// the faster shape runs before the other is timed again.
struct PipelineShaping {
    int epochBlocks = 1024;  // about 190 s of 44.1 kHz input, 0.1 s of filtering
    int holdEpochs = 16;
};

class CParallelMatcher {
public:
    struct Event {
        unsigned short pattern;        // index in the pattern set
        unsigned long long endSample;  // as CMotifscan::GetEventSampleCount
        float score;                   // as CMotifscan::GetEventScore
    };
    using BlockEvents = std::function<void(std::uint64_t tag, const std::vector<Event>& events)>;

    // Blocks under way at once: handed over, filtered or matched, not yet
    // reported (about a megabyte of 16-bit mono). With 16, slices could
    // drift only so far apart that with 100 patterns the caller's thread
    // waited for the slice the filter thread matched, a tenth of the time.
    static constexpr int kSlots = 64;

    // `threads` in all, the caller's included (at least 1).
    CParallelMatcher(int threads, BlockEvents onBlock, PipelineShaping shaping = PipelineShaping());
    ~CParallelMatcher();  // stops the threads; events not yet reported are dropped
    CParallelMatcher(const CParallelMatcher&) = delete;
    CParallelMatcher& operator=(const CParallelMatcher&) = delete;

    // Sets up the standard detector configuration with the set's patterns
    // attached (shared), the match and coarse thresholds, the thresholds of
    // single patterns (by pattern index; unset or past the end: `threshold`)
    // and the input's format. False when a detector cannot be set up or a
    // thread cannot start. Once.
    bool Start(const CPatternSet& patterns, float threshold, float coarseThreshold,
               const std::vector<std::optional<float>>& patternThresholds, const tWAVEFORMATEX& format);
    // The next block of the input, as CMotifscan::Process takes it; `tag`
    // comes back with its events. May wait for a free slot (matching
    // meanwhile). May throw std::bad_alloc (a full event list).
    void Feed(const unsigned char* data, int byteCount, std::uint64_t tag);
    // Filters, matches and reports every block handed over. May throw
    // std::bad_alloc.
    void Finish();

private:
    struct Slice {
        unsigned short first;  // its first pattern's index in the set
        std::unique_ptr<CMotifscan> detector;
        std::uint64_t next = 0;  // the block it matches next
        bool busy = false;

        // Matches the frames and appends the events, pattern indices in the set.
        void MatchInto(const FRAME_BLOCK& frames, std::vector<Event>& found);
    };
    // One block under way: its bytes, its frames, what each slice found.
    struct Slot {
        std::vector<unsigned char> bytes;
        int byteCount = 0;
        std::uint64_t tag = 0;
        FRAME_BLOCK frames;
        std::vector<std::vector<Event>> found;  // per slice, pattern indices in the set
        int slicesDone = 0;
    };
    enum class Role { Filter, Help };

    Slot& SlotOf(std::uint64_t block) { return m_slots[block % kSlots]; }
    // All under the lock (the work itself runs with it released).
    // Reports the blocks filtered and matched by every slice, in order, on
    // the caller's thread; throws std::bad_alloc after a thread's failure.
    void ReportFinished(std::unique_lock<std::mutex>& lock);
    // A slice whose next block is filtered, marked busy; false when none.
    bool Grab(int& slice, std::uint64_t& block);
    void MatchSlice(std::unique_lock<std::mutex>& lock, int slice, std::uint64_t block);
    void FilterNext(std::unique_lock<std::mutex>& lock);   // the filter thread's next block
    void WakeCaller();                                     // when the waiting caller's thread has enough to do
    void MatchOrWait(std::unique_lock<std::mutex>& lock);  // the caller's thread: one slice's block, or a wait
    void Drain(std::unique_lock<std::mutex>& lock);        // until every block handed over is reported
    // The caller's thread alone: the block filtered, matched and reported.
    void RunAlone(const unsigned char* data, int byteCount, std::uint64_t tag);
    void EpochStep();  // counts the block fed; at an epoch's end, times it and picks the next shape
    void ThreadMain(Role role);

    const int m_threads;
    const BlockEvents m_onBlock;
    std::unique_ptr<CMotifscan> m_single;  // one thread: the whole search
    CMotifscan m_front;                    // the filter thread's
    std::vector<Slice> m_slices;
    Slot m_slots[kSlots];         // block b in m_slots[b % kSlots]
    std::vector<Event> m_events;  // scratch of reporting (caller's thread)

    // The shape choice, all on the caller's thread (one slice only).
    const PipelineShaping m_shaping;
    CShapeChoice m_choice;
    int m_epochFed = 0;
    std::chrono::steady_clock::time_point m_epochStart;
    FRAME_BLOCK m_aloneFrames;  // the frames of a block run on the caller's thread

    // Under m_mutex: the counters, the slices' next blocks and busy flags,
    // the slots' slicesDone and found, the waiting flags.
    std::mutex m_mutex;
    std::condition_variable m_filterWake, m_callerWake, m_helperWake;
    std::uint64_t m_written = 0;   // blocks handed over
    std::uint64_t m_filtered = 0;  // of those, filtered
    std::uint64_t m_reported = 0;  // of those, reported
    bool m_filterWaits = false, m_callerWaits = false;
    int m_helpersWaiting = 0;
    bool m_failed = false;  // a thread could not grow a list
    bool m_quit = false;
    std::vector<std::thread> m_workers;
};
