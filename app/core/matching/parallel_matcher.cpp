// One input on several threads: a front end and slices of patterns.
#include "parallel_matcher.h"

#include <algorithm>
#include <new>

#include "standard_detector.h"

namespace {

// Frames matched together: about two seconds of audio, a few milliseconds
// of work per slice, so that handing a group over costs little.
constexpr std::size_t kGroupFrames = 4096;

// One slice per thread. Every slice keeps its own history of the frames
// (up to ten seconds per band, read all over by its long patterns), so
// each slice more costs cache: with 100 patterns on two threads, four
// slices a thread took about 20 % more CPU time than one detector, two
// about 7 %, one about 1 %. Balance needs no more slices: any thread
// matches any slice's next group, and the front end's thread matches
// whenever it would wait.
constexpr int kSlicesPerThread = 1;

// Fewer patterns take less time to match than the front end to run, and
// handing frames over would cost more than it saves: one detector does all.
constexpr unsigned short kLeastPatternsToSplit = 8;

// Standard configuration, thresholds and patterns first .. first + count - 1.
bool SetUp(CMotifscan& detector, const CPatternSet& patterns, unsigned short first, unsigned short count,
           float threshold, float coarseThreshold, const std::vector<std::optional<float>>& own) {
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
        m_quit = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_workers) t.join();
}

bool CParallelMatcher::Start(const CPatternSet& patterns, float threshold, float coarseThreshold,
                             const std::vector<std::optional<float>>& patternThresholds,
                             const tWAVEFORMATEX& format) {
    m_blockAlign = format.nBlockAlign;
    const unsigned short count = patterns.GetPatternCount();
    if (m_threads == 1 || count < kLeastPatternsToSplit) {
        m_single.reset(new CMotifscan);
        m_single->SetWaveParam(format);
        return SetUp(*m_single, patterns, 0, count, threshold, coarseThreshold, patternThresholds);
    }
    m_front.SetWaveParam(format);
    if (standard_detector::Init(m_front) == 0) return false;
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
    for (Group& group : m_groups) group.found.resize(m_slices.size());
    for (int t = 1; t < m_threads; ++t) m_workers.emplace_back(&CParallelMatcher::ThreadMain, this);
    return true;
}

void CParallelMatcher::Feed(const unsigned char* data, int byteCount, std::uint64_t tag) {
    if (m_single) {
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
    Group& group = m_groups[m_filling % kGroups];
    m_front.Analyse(data, byteCount, m_blockFrames);
    group.frames.values.insert(group.frames.values.end(), m_blockFrames.values.begin(), m_blockFrames.values.end());
    group.frames.samples.insert(group.frames.samples.end(), m_blockFrames.samples.begin(),
                                m_blockFrames.samples.end());
    group.frames.bandCount = m_blockFrames.bandCount;
    group.blocks.push_back({tag, m_fed});
    if (group.frames.samples.size() >= kGroupFrames) Dispatch();
}

void CParallelMatcher::Finish() {
    if (m_single) return;
    if (!m_groups[m_filling % kGroups].blocks.empty()) Dispatch();
    MatchUntil(m_filling);
}

void CParallelMatcher::Dispatch() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dispatched = m_filling + 1;
    }
    m_changed.notify_all();
    ++m_filling;
    // The next group's place must be free: its last user reported.
    if (m_filling >= kGroups) MatchUntil(m_filling - kGroups + 1);
}

void CParallelMatcher::MatchUntil(std::uint64_t reported) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Finished groups are reported in order, as early as they can be.
        while (m_reported < m_dispatched && m_groups[m_reported % kGroups].slicesDone == int(m_slices.size())) {
            if (m_failed) throw std::bad_alloc();
            Group& group = m_groups[m_reported % kGroups];
            lock.unlock();
            Report(group);  // no slice touches it until it is handed out again
            lock.lock();
            group.slicesDone = 0;
            ++m_reported;
        }
        if (m_reported >= reported) return;
        MatchOrWait(lock);
    }
}

bool CParallelMatcher::Grab(std::unique_lock<std::mutex>&, int& slice, std::uint64_t& group) {
    // The free slice furthest behind, so that groups finish in order.
    slice = -1;
    for (std::size_t s = 0; s < m_slices.size(); ++s) {
        const Slice& candidate = m_slices[s];
        if (!candidate.busy && candidate.next < m_dispatched &&
            (slice < 0 || candidate.next < m_slices[std::size_t(slice)].next))
            slice = int(s);
    }
    if (slice < 0) return false;
    m_slices[std::size_t(slice)].busy = true;
    group = m_slices[std::size_t(slice)].next;
    return true;
}

// Matches with the lock released: the slice and the group's frames are this
// thread's until it reports back.
void CParallelMatcher::MatchSlice(std::unique_lock<std::mutex>& lock, int slice, std::uint64_t group) {
    Slice& s = m_slices[std::size_t(slice)];
    Group& g = m_groups[group % kGroups];
    lock.unlock();
    std::vector<Event> found;
    bool failed = false;
    try {
        CMotifscan& d = *s.detector;
        d.Match(g.frames);
        for (unsigned short k = 0; k < d.GetEventCount(); ++k)
            found.push_back({static_cast<unsigned short>(s.first + d.GetEvent(k)), d.GetEventSampleCount(k),
                             d.GetEventScore(k)});
        d.ClearEventList();
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    lock.lock();
    g.found[std::size_t(slice)] = std::move(found);
    s.busy = false;
    ++s.next;
    ++g.slicesDone;
    m_failed = m_failed || failed;
    m_changed.notify_all();
}

void CParallelMatcher::ThreadMain() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) MatchOrWait(lock);
}

void CParallelMatcher::MatchOrWait(std::unique_lock<std::mutex>& lock) {
    int slice;
    std::uint64_t group;
    if (Grab(lock, slice, group))
        MatchSlice(lock, slice, group);
    else
        m_changed.wait(lock);
}

// Every slice's events in one detector's order, then block by block.
void CParallelMatcher::Report(Group& group) {
    m_events.clear();
    for (std::vector<Event>& found : group.found) {
        m_events.insert(m_events.end(), found.begin(), found.end());
        found.clear();
    }
    std::sort(m_events.begin(), m_events.end(), [](const Event& a, const Event& b) {
        return a.endSample != b.endSample ? a.endSample < b.endSample : a.pattern > b.pattern;
    });
    auto next = m_events.begin();
    std::vector<Event> block;
    for (const auto& [tag, end] : group.blocks) {
        block.clear();
        for (; next != m_events.end() && next->endSample <= end; ++next) block.push_back(*next);
        if (!block.empty()) m_onBlock(tag, block);
    }
    group.frames.values.clear();
    group.frames.samples.clear();
    group.blocks.clear();
}
