// One input on several threads: a front end and slices of patterns.
#include "parallel_matcher.h"

#include <algorithm>
#include <new>

#include "standard_detector.h"

namespace {

// Frames matched together: about two seconds of audio, a few milliseconds
// of work per slice, so that handing a group over costs little.
constexpr std::size_t kGroupFrames = 4096;

// Slices per thread: enough that the thread that also runs the front end
// takes fewer of them.
constexpr int kSlicesPerThread = 4;

// Standard configuration, thresholds and patterns first .. first + count - 1.
bool SetUp(CMotifscan& detector, const CPatternSet& patterns, unsigned short first, unsigned short count,
           float threshold, float coarseThreshold, const std::vector<std::optional<float>>& own) {
    // An Init result of 0 is a failure, and attaching must yield exactly `count` patterns.
    // Thresholds are looked up by set index but set by local index: with first 10, own[12] goes to
    // the detector's pattern 2.
    if (standard_detector::Init(detector) == 0) return false;
    if (count > 0 && detector.AttachPatterns(patterns, first, count) != count) return false;
    detector.SetThreshold(threshold, coarseThreshold);
    for (unsigned short i = 0; i < count; ++i) {
        const std::size_t index = std::size_t(first) + i;
        if (index < own.size() && own[index]) detector.SetPatternThreshold(i, *own[index]);
    }
    return true;
}

}  // namespace

CParallelMatcher::CParallelMatcher(int threads, BlockEvents onBlock)
    : m_threads(std::max(1, threads)), m_onBlock(std::move(onBlock)) {}

CParallelMatcher::~CParallelMatcher() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Setting quit under the lock lets ThreadMain's wait see it, and Grab stops handing out
        // slices; the join waits for any slice a worker is still matching.
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers) t.join();
}

bool CParallelMatcher::Start(const CPatternSet& patterns, float threshold, float coarseThreshold,
                             const std::vector<std::optional<float>>& patternThresholds,
                             const tWAVEFORMATEX& format) {
    // Kept for Feed's sample count. One thread, or no patterns at all, takes the single-detector
    // road.
    m_blockAlign = format.nBlockAlign;
    const unsigned short count = patterns.GetPatternCount();
    if (m_threads == 1 || count == 0) {
        m_single.reset(new CMotifscan);
        m_single->SetWaveParam(format);
        return SetUp(*m_single, patterns, 0, count, threshold, coarseThreshold, patternThresholds);
    }
    m_front.SetWaveParam(format);
    if (standard_detector::Init(m_front) == 0) return false;
    // There are never more slices than patterns, so each slice holds at least one. For example, 10
    // patterns on 2 threads give 8 slices with bounds 0,1,2,3,5,6,7,8,10.
    const int slices = std::min<int>(count, m_threads * kSlicesPerThread);
    for (int s = 0; s < slices; ++s) {
        const auto first = static_cast<unsigned short>(count * s / slices);
        const auto end = static_cast<unsigned short>(count * (s + 1) / slices);
        Slice slice{first, std::unique_ptr<CMotifscan>(new CMotifscan)};
        if (!SetUp(*slice.detector, patterns, first, static_cast<unsigned short>(end - first), threshold,
                   coarseThreshold, patternThresholds))
            return false;
        m_slices.push_back(std::move(slice));
    }
    // Threads start only after every slice exists, one fewer than m_threads because the caller
    // matches in HelpAndWait; a failed setup returns before any thread starts.
    for (int t = 1; t < m_threads; ++t) m_workers.emplace_back(&CParallelMatcher::ThreadMain, this);
    return true;
}

void CParallelMatcher::Feed(const unsigned char* data, int byteCount, std::uint64_t tag) {
    if (m_single) {
        // A zero from Process means no events, and nothing is reported.
        if (m_single->Process(data, byteCount) == 0) return;
        m_events.clear();
        for (unsigned short k = 0; k < m_single->GetEventCount(); ++k)
            m_events.push_back({m_single->GetEvent(k), m_single->GetEventSampleCount(k), m_single->GetEventScore(k)});
        m_single->ClearEventList();
        m_onBlock(tag, m_events);
        return;
    }
    // As Process counts: whole blocks, and a last one that holds its sample.
    if (byteCount >= 2 && m_blockAlign >= 2) m_fed += (unsigned(byteCount) - 2) / m_blockAlign + 1;
    Group& group = m_groups[m_filling];
    m_front.Analyse(data, byteCount, m_blockFrames);
    // Each block is analysed into the scratch m_blockFrames and appended to the filling group. The
    // block's entry records the samples fed so far, which Report uses to split events by block.
    group.frames.values.insert(group.frames.values.end(), m_blockFrames.values.begin(), m_blockFrames.values.end());
    group.frames.samples.insert(group.frames.samples.end(), m_blockFrames.samples.begin(),
                                m_blockFrames.samples.end());
    group.frames.bandCount = m_blockFrames.bandCount;
    group.blocks.push_back({tag, m_fed});
    // A group is dispatched once it reaches 4096 frames, so it may exceed that by the last block's
    // frames.
    if (group.frames.samples.size() >= kGroupFrames) Dispatch();
}

void CParallelMatcher::Finish() {
    if (m_single) return;
    // Dispatching a partial group first waits for and reports any earlier one. The last group is
    // then on the other side because Dispatch flipped m_filling.
    if (!m_groups[m_filling].blocks.empty()) Dispatch();
    if (m_inFlight) {
        HelpAndWait();
        m_inFlight = false;
        Report(m_groups[1 - m_filling]);
    }
}

void CParallelMatcher::Dispatch() {
    // The previous group must be finished first: the shared counters and m_matching are reused,
    // and the slices' event lists still hold its events.
    if (m_inFlight) {
        HelpAndWait();
        Report(m_groups[1 - m_filling]);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_matching = &m_groups[m_filling].frames;
        m_nextSlice = 0;
        m_slicesDone = 0;
        // A new generation wakes the workers and makes Grab refuse slices to any thread still
        // working on the old one. After the flip, Feed appends to the group that Report just
        // emptied.
        ++m_generation;
    }
    m_wake.notify_all();
    m_inFlight = true;
    m_filling = 1 - m_filling;
}

bool CParallelMatcher::Grab(std::uint64_t generation, int& slice) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Slice indices are handed out one at a time under the lock.
    if (m_quit || generation != m_generation || m_nextSlice >= int(m_slices.size())) return false;
    slice = m_nextSlice++;
    return true;
}

void CParallelMatcher::MatchSlice(int slice) {
    bool failed = false;
    try {
        m_slices[std::size_t(slice)].detector->Match(*m_matching);
    } catch (const std::bad_alloc&) {
        // The failure is caught so that a worker thread does not end. It is counted anyway, so
        // waiters never hang, and HelpAndWait rethrows it on the caller's thread.
        failed = true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failed = m_failed || failed;
    if (++m_slicesDone == int(m_slices.size())) m_done.notify_all();
}

void CParallelMatcher::HelpAndWait() {
    const std::uint64_t generation = m_generation;  // only this thread changes it
    // The caller takes slices like any worker, then waits for the slices other threads are still
    // matching.
    for (int slice; Grab(generation, slice);) MatchSlice(slice);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_slicesDone == int(m_slices.size()); });
    if (m_failed) throw std::bad_alloc();
}

void CParallelMatcher::ThreadMain() {
    // Starting at generation 0 makes each worker sleep until the first Dispatch; a thread busy
    // across several dispatches joins only the current one.
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_quit || m_generation != seen; });
            if (m_quit) return;
            seen = m_generation;
        }
        for (int slice; Grab(seen, slice);) MatchSlice(slice);
    }
}

// Every slice's events in one detector's order, then block by block.
void CParallelMatcher::Report(Group& group) {
    m_events.clear();
    for (Slice& slice : m_slices) {
        CMotifscan& d = *slice.detector;
        for (unsigned short k = 0; k < d.GetEventCount(); ++k)
            m_events.push_back({static_cast<unsigned short>(slice.first + d.GetEvent(k)), d.GetEventSampleCount(k),
                                d.GetEventScore(k)});
        d.ClearEventList();
    }
    std::sort(m_events.begin(), m_events.end(), [](const Event& a, const Event& b) {
        // Ordering by end sample, with ties going to the higher pattern first, gives the single
        // detector's order.
        return a.endSample != b.endSample ? a.endSample < b.endSample : a.pattern > b.pattern;
    });
    auto next = m_events.begin();
    std::vector<Event> block;
    for (const auto& [tag, end] : group.blocks) {
        block.clear();
        // Events go to the first block whose cumulative end covers them: with blocks ending at
        // 1024 and 2048 samples, an event ending at 1500 belongs to the second.
        for (; next != m_events.end() && next->endSample <= end; ++next) block.push_back(*next);
        if (!block.empty()) m_onBlock(tag, block);
    }
    // The group is emptied here so that Feed can refill it after the next flip.
    group.frames.values.clear();
    group.frames.samples.clear();
    group.blocks.clear();
}
