// One input on several threads: a filter thread, slices of patterns.
#include "parallel_matcher.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "standard_detector.h"

namespace {

// Fewer patterns take less time to match than the filters take to run, so
// the caller's thread keeps up with one slice alone; a slice more would
// cost each block a second pass over the frames (about 7 % more matching
// with 100 patterns on two slices) for nothing.
constexpr unsigned short kLeastPatternsToSplit = 16;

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

CParallelMatcher::CParallelMatcher(int threads, BlockEvents onBlock, PipelineShaping shaping)
    : m_threads(std::max(1, threads)),
      m_onBlock(std::move(onBlock)), m_shaping{std::max(1, shaping.epochBlocks), shaping.holdEpochs},
      m_choice(shaping.holdEpochs) {}

CParallelMatcher::~CParallelMatcher() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_filterWake.notify_all();
    m_callerWake.notify_all();
    m_helperWake.notify_all();
    for (std::thread& t : m_workers) t.join();
}

bool CParallelMatcher::Start(const CPatternSet& patterns, float threshold, float coarseThreshold,
                             const std::vector<std::optional<float>>& patternThresholds, const tWAVEFORMATEX& format) {
    const unsigned short count = patterns.GetPatternCount();
    if (m_threads == 1) {
        m_single.reset(new CMotifscan);
        m_single->SetWaveParam(format);
        return SetUp(*m_single, patterns, 0, count, threshold, coarseThreshold, patternThresholds);
    }
    m_front.SetWaveParam(format);
    if (standard_detector::Init(m_front) == 0) return false;
    const int slices = count < kLeastPatternsToSplit ? 1 : std::min<int>(count, m_threads);
    for (int s = 0; s < slices; ++s) {
        const auto first = static_cast<unsigned short>(count * s / slices);
        const auto end = static_cast<unsigned short>(count * (s + 1) / slices);
        Slice slice{first, std::unique_ptr<CMotifscan>(new CMotifscan)};
        if (!SetUp(*slice.detector, patterns, first, static_cast<unsigned short>(end - first), threshold,
                   coarseThreshold, patternThresholds))
            return false;
        m_slices.push_back(std::move(slice));
    }
    for (Slot& slot : m_slots) slot.found.resize(m_slices.size());
    try {
        m_workers.emplace_back(&CParallelMatcher::ThreadMain, this, Role::Filter);
        for (int t = 2; t < m_threads; ++t) m_workers.emplace_back(&CParallelMatcher::ThreadMain, this, Role::Help);
    } catch (const std::system_error&) {
        return false;  // the destructor stops those that started
    }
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
    if (m_slices.size() == 1) EpochStep();
    if (m_choice.Current() == CShapeChoice::Shape::OneThread && m_slices.size() == 1) {
        RunAlone(data, byteCount, tag);
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ReportFinished(lock);
        if (m_written - m_reported < std::uint64_t(kSlots)) break;
        MatchOrWait(lock);
    }
    // The slot's last block is reported: nobody else touches it until the
    // count below hands it to the filter thread.
    Slot& slot = SlotOf(m_written);
    lock.unlock();
    const std::size_t bytes = byteCount > 0 ? std::size_t(byteCount) : 0;
    if (slot.bytes.size() < bytes) slot.bytes.resize(bytes);
    if (bytes > 0) std::memcpy(slot.bytes.data(), data, bytes);
    slot.byteCount = byteCount;
    slot.tag = tag;
    lock.lock();
    ++m_written;
    if (m_filterWaits) m_filterWake.notify_one();
}

void CParallelMatcher::Finish() {
    if (m_single) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    Drain(lock);
}

void CParallelMatcher::Drain(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        ReportFinished(lock);
        if (m_reported == m_written) return;
        MatchOrWait(lock);
    }
}

void CParallelMatcher::EpochStep() {
    const auto now = std::chrono::steady_clock::now();
    if (m_epochFed == 0) m_epochStart = now;
    if (++m_epochFed <= m_shaping.epochBlocks) return;
    // The epoch's blocks are fed; this block opens the next epoch. The
    // pipeline's epoch ends once all of them are reported: then neither
    // detector is in use on the filter thread.
    if (m_choice.Current() == CShapeChoice::Shape::Pipeline) {
        std::unique_lock<std::mutex> lock(m_mutex);
        Drain(lock);
    }
    const auto end = std::chrono::steady_clock::now();
    m_choice.EpochDone(std::chrono::duration<double>(end - m_epochStart).count());
    m_epochStart = end;
    m_epochFed = 1;
}

// Only between drained epochs: the filter thread waits for blocks and
// touches neither detector, and the mutex ordered its last use before this.
void CParallelMatcher::RunAlone(const unsigned char* data, int byteCount, std::uint64_t tag) {
    m_front.Analyse(data, byteCount, m_aloneFrames);
    m_events.clear();
    m_slices.front().MatchInto(m_aloneFrames, m_events);
    if (!m_events.empty()) m_onBlock(tag, m_events);
}

void CParallelMatcher::Slice::MatchInto(const FRAME_BLOCK& frames, std::vector<Event>& found) {
    CMotifscan& d = *detector;
    d.Match(frames);
    for (unsigned short k = 0; k < d.GetEventCount(); ++k)
        found.push_back(
            {static_cast<unsigned short>(first + d.GetEvent(k)), d.GetEventSampleCount(k), d.GetEventScore(k)});
    d.ClearEventList();
}

void CParallelMatcher::MatchOrWait(std::unique_lock<std::mutex>& lock) {
    int slice;
    std::uint64_t block;
    if (Grab(slice, block)) {
        MatchSlice(lock, slice, block);
        return;
    }
    m_callerWaits = true;
    m_callerWake.wait(lock);
    m_callerWaits = false;
}

// Every slice's events in one detector's order: frame by frame, highest
// pattern index first.
void CParallelMatcher::ReportFinished(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (m_failed) throw std::bad_alloc();
        if (m_reported == m_filtered || SlotOf(m_reported).slicesDone != int(m_slices.size())) return;
        Slot& slot = SlotOf(m_reported);
        lock.unlock();  // filtered and matched: no other thread touches it now
        m_events.clear();
        for (std::vector<Event>& found : slot.found) {
            m_events.insert(m_events.end(), found.begin(), found.end());
            found.clear();
        }
        if (m_slices.size() > 1)
            std::sort(m_events.begin(), m_events.end(), [](const Event& a, const Event& b) {
                return a.endSample != b.endSample ? a.endSample < b.endSample : a.pattern > b.pattern;
            });
        if (!m_events.empty()) m_onBlock(slot.tag, m_events);
        lock.lock();
        slot.slicesDone = 0;
        ++m_reported;
    }
}

// The free slice furthest behind, so that blocks finish in order.
bool CParallelMatcher::Grab(int& slice, std::uint64_t& block) {
    slice = -1;
    for (std::size_t s = 0; s < m_slices.size(); ++s) {
        const Slice& candidate = m_slices[s];
        if (!candidate.busy && candidate.next < m_filtered &&
            (slice < 0 || candidate.next < m_slices[std::size_t(slice)].next))
            slice = int(s);
    }
    if (slice < 0) return false;
    m_slices[std::size_t(slice)].busy = true;
    block = m_slices[std::size_t(slice)].next;
    return true;
}

// Matches with the lock released: the slice and its list in the slot are
// this thread's until it reports back; the frames are read only.
void CParallelMatcher::MatchSlice(std::unique_lock<std::mutex>& lock, int slice, std::uint64_t block) {
    Slice& s = m_slices[std::size_t(slice)];
    Slot& slot = SlotOf(block);
    lock.unlock();
    bool failed = false;
    try {
        s.MatchInto(slot.frames, slot.found[std::size_t(slice)]);
    } catch (const std::bad_alloc&) { failed = true; }
    lock.lock();
    s.busy = false;
    ++s.next;
    ++slot.slicesDone;
    m_failed = m_failed || failed;
    WakeCaller();
    // The slice may have its next block ready for a thread that waits.
    if (s.next < m_filtered) {
        if (m_filterWaits)
            m_filterWake.notify_one();
        else if (m_helpersWaiting > 0)
            m_helperWake.notify_one();
    }
}

void CParallelMatcher::FilterNext(std::unique_lock<std::mutex>& lock) {
    Slot& slot = SlotOf(m_filtered);
    lock.unlock();
    bool failed = false;
    try {
        m_front.Analyse(slot.bytes.data(), slot.byteCount, slot.frames);
    } catch (const std::bad_alloc&) { failed = true; }
    lock.lock();
    ++m_filtered;
    m_failed = m_failed || failed;
    WakeCaller();
    if (m_helpersWaiting > 0) m_helperWake.notify_one();
}

// With one slice the caller's thread matches a block in a fraction of the
// time the filters take, so it is woken only once half the slots wait for
// it, or when the filter thread has caught up (it may then wait for the
// caller), or on a failure: a wake-up costs the waking thread a system
// call, and the filter thread's time is the search's. With several slices
// matching is the larger part, and both threads must stay busy: any change
// may bring the caller's thread work.
void CParallelMatcher::WakeCaller() {
    if (m_callerWaits && (m_slices.size() > 1 || m_filtered - m_reported >= std::uint64_t(kSlots / 2) ||
                          m_filtered == m_written || m_failed || m_quit))
        m_callerWake.notify_one();
}

void CParallelMatcher::ThreadMain(Role role) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        int slice;
        std::uint64_t block;
        if (role == Role::Filter && m_filtered < m_written) {
            FilterNext(lock);
        } else if (Grab(slice, block)) {
            MatchSlice(lock, slice, block);
        } else if (role == Role::Filter) {
            m_filterWaits = true;
            m_filterWake.wait(lock);
            m_filterWaits = false;
        } else {
            ++m_helpersWaiting;
            m_helperWake.wait(lock);
            --m_helpersWaiting;
        }
    }
}
