/*
 * Records, during one pass over an input, only the frames that start a find under at least one
 * tracked threshold, so finds for any of those thresholds can be replayed later without scoring
 * again. Begin fixes the frame size, rule and per-threshold keys, and Pattern adds one lane per
 * pattern. Score and Placed then feed each scored frame into Add, which keeps starting frames and
 * a max-curve of shown scores, while BlockEnd notes block boundaries for timestamps. Afterwards
 * Chain replays one threshold's hold logic over a lane's kept frames, Arbitrate can thin chains
 * across patterns, and FindAt, SearchFinds and Finds turn kept indices back into sample positions
 * and events.
 */
#include "score_record.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "find_arbiter.h"


namespace {

constexpr std::size_t kCurvePoints = 4096;  // per pattern, whatever the input's length

// About what a deque holds: its elements in blocks of 512 bytes (libstdc++),
// a pointer to each.
template <class T>
std::size_t DequeBytes(const std::deque<T>& d) {
    constexpr std::size_t perBlock = sizeof(T) < 512 ? 512 / sizeof(T) : 1;
    // Blocks are counted rounding up plus one, each with its pointer; e.g. T of 8 bytes gives 64
    // per block, so 100 elements estimate (1 + 1) * (512 + 8) = 1040 bytes.
    return (d.size() / perBlock + 1) * (perBlock * sizeof(T) + sizeof(T*));
}

}  // namespace

// Gives 96 thresholds, 0.05 to 1.00 in steps of 0.01; each is computed in double from k / 100 and
// then narrowed to float.
std::vector<float> TuneThresholds() {
    std::vector<float> thresholds;
    for (int k = 5; k <= 100; ++k) thresholds.push_back(float(k / 100.0));
    return thresholds;
}

// Keeps only positive thresholds, sorted and without duplicates, so Tracks and Chain can binary
// search and Add can treat the passing thresholds as a prefix; a NaN fails t > 0 and is dropped
// too.
CScoreRecord::CScoreRecord(std::vector<float> thresholds) : m_thresholds(std::move(thresholds)) {
    m_thresholds.erase(std::remove_if(m_thresholds.begin(), m_thresholds.end(), [](float t) { return !(t > 0.0f); }),
                       m_thresholds.end());
    std::sort(m_thresholds.begin(), m_thresholds.end());
    m_thresholds.erase(std::unique(m_thresholds.begin(), m_thresholds.end()), m_thresholds.end());
}

// An exact float match against the sorted thresholds, so a value like 0.3 computed another way may
// not be found.
bool CScoreRecord::Tracks(float threshold) const {
    return std::binary_search(m_thresholds.begin(), m_thresholds.end(), threshold);
}

// With no tracked thresholds the floor is 1.0.
float CScoreRecord::Floor() const { return m_thresholds.empty() ? 1.0f : m_thresholds.front(); }

// Must run before scores arrive: the frame size is at least one sample, and m_keys is rebuilt
// index-aligned with m_thresholds.
void CScoreRecord::Begin(std::uint32_t sampleRate, int samplesPerFrame, const ReplayRule& rule) {
    m_sampleRate = sampleRate;
    m_samplesPerFrame = std::max(1, samplesPerFrame);
    m_rule = rule;
    m_keys.clear();
    for (float t : m_thresholds) m_keys.push_back(m_rule.key(t));
}

// The new lane's next-start frame is 0 for every threshold, so its first passing frame starts a
// find; the lane's index is the pattern number Add and Chain take.
void CScoreRecord::Pattern(const RecordedPattern& pattern) {
    m_patterns.push_back(pattern);
    Lane lane;
    lane.next.assign(m_thresholds.size(), 0);
    m_lanes.push_back(std::move(lane));
}

// A plain score has no placement of its own: span 0, seconds 0 and stretch 1 are the values Keep
// treats as nothing to store.
void CScoreRecord::Score(unsigned short pattern, std::uint64_t endSample, float score, bool canFind) {
    Add(pattern, endSample, score, canFind, 0, 0.0, 1.0f);
}

void CScoreRecord::Placed(unsigned short pattern, std::uint64_t endSample, float score, std::uint64_t span,
                          double seconds, float stretch) {
    Add(pattern, endSample, score, true, span, seconds, stretch);
}

void CScoreRecord::Add(unsigned short pattern, std::uint64_t endSample, float score, bool canFind, std::uint64_t span,
                       double seconds, float stretch) {
    // Counts every call, including those for an unknown pattern, which are otherwise ignored.
    ++m_scored;
    if (pattern >= m_lanes.size()) return;
    Lane& lane = m_lanes[pattern];
    const std::uint64_t frame = endSample / std::uint64_t(m_samplesPerFrame);
    // Only the remainder from the latest call is kept; FindAt adds this one offset back to every
    // rebuilt frame.
    m_endOffset = std::uint32_t(endSample % std::uint64_t(m_samplesPerFrame));
    // The thresholds this frame passes are a prefix of the sorted list.
    const auto passed =
        canFind ? std::size_t(std::partition_point(m_keys.begin(), m_keys.end(),
                                                   [this, score](float key) { return m_rule.passes(score, key); }) -
                              m_keys.begin())
                : 0;
    // Hold is counted in frames: a find started at frame f blocks further starts under the same
    // threshold until frame f + hold.
    const auto hold = std::uint64_t(m_patterns[pattern].hold);
    bool starts = false;
    // E.g. hold 3 and frames 10 to 14 all passing: 10 starts and sets next to 13, 11 and 12 are
    // skipped, 13 starts and sets next to 16; only 10 and 13 are kept.
    for (std::size_t k = 0; k < passed; ++k) {
        if (frame < lane.next[k]) continue;
        lane.next[k] = frame + hold;
        starts = true;
    }
    // A frame is kept once even when it starts finds under several thresholds; Chain later works
    // out which thresholds it started under.
    if (starts) Keep(lane, frame, score, span, seconds, stretch);

    while (frame / m_curveFrames >= kCurvePoints) Coarsen();
    // Coarsening keeps the curve below kCurvePoints points; every call for a known pattern, even
    // one that cannot find, raises its frame's point to the shown score.
    const std::size_t at = frame / m_curveFrames;
    if (at >= lane.curve.size()) lane.curve.resize(at + 1, 0.0f);
    lane.curve[at] = std::max(lane.curve[at], m_rule.shown(score));
}

void CScoreRecord::Keep(Lane& lane, std::uint64_t frame, float score, std::uint64_t span, double seconds,
                        float stretch) {
    // Frames are stored as their low 32 bits; highs gets a (kept index, high word) entry only
    // where the high word differs from the last entry, or from 0 before any, so Chain and FindAt
    // can rebuild full frames.
    const auto high = std::uint32_t(frame >> 32);
    if (high != (lane.highs.empty() ? 0u : lane.highs.back().second)) lane.highs.emplace_back(lane.kept.size(), high);
    // Placings are allocated only once a find brings its own span, seconds or stretch; earlier
    // finds then get default placings so placings stays index-aligned with kept.
    const bool own = span != 0 || seconds != 0.0 || stretch != 1.0f;
    if (own && lane.placings.empty()) lane.placings.resize(lane.kept.size(), Placing{0, 0.0, 1.0f});
    if (!lane.placings.empty()) lane.placings.push_back({span, seconds, stretch});
    lane.kept.push_back({std::uint32_t(frame), score});
}

// Doubles the frames per curve point and merges each lane's neighbouring points by max, rounding
// the size up; e.g. [1, 3, 2] becomes [3, 2]. Writing c[i] in place is possible because i never
// passes 2 * i.
void CScoreRecord::Coarsen() {
    m_curveFrames *= 2;
    for (Lane& lane : m_lanes) {
        std::vector<float>& c = lane.curve;
        for (std::size_t i = 0; 2 * i < c.size(); ++i)
            c[i] = 2 * i + 1 < c.size() ? std::max(c[2 * i], c[2 * i + 1]) : c[2 * i];
        c.resize((c.size() + 1) / 2);
    }
}

// Finds looks up the first block ending at or after a find with a binary search, so block ends
// must arrive in rising order.
void CScoreRecord::BlockEnd(std::uint64_t endSample, std::uint32_t seconds) {
    m_blockEnds.push_back(endSample);
    m_blockSeconds.push_back(seconds);
}

// Both 0 when no block has ended or the sample rate is unknown.
double CScoreRecord::Seconds() const {
    return m_blockEnds.empty() || m_sampleRate == 0 ? 0.0 : double(m_blockEnds.back()) / m_sampleRate;
}

// Seconds covered by one curve point at the current coarseness.
double CScoreRecord::CurveSeconds() const {
    return m_sampleRate == 0 ? 0.0 : double(m_curveFrames) * m_samplesPerFrame / m_sampleRate;
}

// Replays Add's hold logic for one threshold over the kept frames only. This gives the same starts
// Add saw: every frame that started a find under this threshold was kept, and kept frames that
// pass but fall inside the hold are skipped just as in Add. It returns indices into the lane's
// kept frames, throws unless the threshold is an exact tracked value, and returns an empty chain
// for an unknown pattern.
std::vector<std::size_t> CScoreRecord::Chain(unsigned short pattern, float threshold) const {
    const auto at = std::lower_bound(m_thresholds.begin(), m_thresholds.end(), threshold);
    if (at == m_thresholds.end() || *at != threshold) throw std::invalid_argument("threshold not recorded");
    std::vector<std::size_t> chain;
    if (pattern >= m_lanes.size()) return chain;
    const float key = m_keys[std::size_t(at - m_thresholds.begin())];
    const auto hold = std::uint64_t(m_patterns[pattern].hold);
    const Lane& lane = m_lanes[pattern];
    auto high = lane.highs.begin();
    std::uint64_t top = 0;
    std::uint64_t next = 0;
    std::size_t i = 0;
    for (auto k = lane.kept.begin(); k != lane.kept.end(); ++k, ++i) {
        // Moves to the next high word once its recorded kept index is reached.
        if (high != lane.highs.end() && high->first == i) top = std::uint64_t(high++->second) << 32;
        const std::uint64_t frame = top | k->frameLow;
        if (frame < next || !m_rule.passes(k->score, key)) continue;
        chain.push_back(i);
        next = frame + hold;
    }
    return chain;
}

// Rebuilds a kept frame as a sample position: the high word from the last highs entry at or before
// index, times samples per frame, plus the shared end offset. E.g. 1024 samples per frame, frame 5
// and offset 0 give sample 5120. Pattern and index are used unchecked.
RecordedFind CScoreRecord::FindAt(unsigned short pattern, std::size_t index) const {
    const Lane& lane = m_lanes[pattern];
    const auto high =
        std::upper_bound(lane.highs.begin(), lane.highs.end(), index,
                         [](std::size_t i, const std::pair<std::size_t, std::uint32_t>& h) { return i < h.first; });
    const std::uint64_t top = high == lane.highs.begin() ? 0 : std::uint64_t(std::prev(high)->second) << 32;
    const Kept& k = lane.kept[index];
    const Placing p = lane.placings.empty() ? Placing{0, 0.0, 1.0f} : lane.placings[index];
    return {(top | k.frameLow) * std::uint64_t(m_samplesPerFrame) + m_endOffset, k.score, p.span, p.seconds, p.stretch};
}

std::vector<RecordedFind> CScoreRecord::PatternFinds(unsigned short pattern, float threshold) const {
    std::vector<RecordedFind> finds;
    for (std::size_t i : Chain(pattern, threshold)) finds.push_back(FindAt(pattern, i));
    return finds;
}

// Turns each find into a range of samples ending at its end, using the find's own span or else the
// pattern's and clamping the start at 0. ArbitrateFinds then decides which finds stay, and the
// chains are compacted in place in their order.
void CScoreRecord::Arbitrate(std::vector<std::vector<std::size_t>>& chains) const {
    const auto place = [this](unsigned short pattern, std::size_t index) {
        const RecordedFind f = FindAt(pattern, index);
        const std::uint64_t span = f.span ? f.span : m_patterns[pattern].span;
        return ArbitratedFind{pattern, f.endSample > span ? f.endSample - span : 0, f.endSample, f.score};
    };
    std::uint64_t longest = 0, last = 0;
    for (std::size_t i = 0; i < chains.size(); ++i)
        for (std::size_t index : chains[i]) {
            const ArbitratedFind f = place(static_cast<unsigned short>(i), index);
            longest = std::max(longest, f.end - f.start);
            last = std::max(last, f.end);
        }
    // The rule is local: a find's fate depends only on the finds that end
    // within `longest` of it. So the ends are taken a window at a time,
    // with the finds near it, and only the window's own finds decided.
    const std::uint64_t window = 16 * std::max<std::uint64_t>(longest, m_sampleRate ? m_sampleRate : 1);
    std::vector<std::vector<bool>> keep(chains.size());
    for (std::size_t i = 0; i < chains.size(); ++i) keep[i].assign(chains[i].size(), true);
    std::vector<std::size_t> from(chains.size(), 0);  // per pattern: first find that may reach the window
    std::vector<ArbitratedFind> near;
    std::vector<std::pair<std::size_t, std::size_t>> where;  // (pattern, position in its chain) of each
    for (std::uint64_t begin = 0; begin <= last; begin += window) {
        const std::uint64_t end = begin + window;  // this window: ends in [begin, end)
        near.clear();
        where.clear();
        // from[i] only moves forward past finds ending more than longest before the window, and
        // the inner scan stops at the first find ending after end + longest; both rely on each
        // chain being in rising end order.
        for (std::size_t i = 0; i < chains.size(); ++i) {
            const auto pattern = static_cast<unsigned short>(i);
            while (from[i] < chains[i].size() && place(pattern, chains[i][from[i]]).end + longest < begin) ++from[i];
            for (std::size_t k = from[i]; k < chains[i].size(); ++k) {
                const ArbitratedFind f = place(pattern, chains[i][k]);
                if (f.end > end + longest) break;
                near.push_back(f);
                where.emplace_back(i, k);
            }
        }
        // Finds in the margins take part so the window's own finds are judged against their
        // neighbours, but only finds ending inside [begin, end) have their fate written, so each
        // find is decided by exactly one window.
        const std::vector<bool> stays = ArbitrateFinds(near);
        for (std::size_t n = 0; n < near.size(); ++n)
            if (near[n].end >= begin && near[n].end < end && !stays[n]) keep[where[n].first][where[n].second] = false;
    }
    for (std::size_t i = 0; i < chains.size(); ++i) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < chains[i].size(); ++k)
            if (keep[i][k]) chains[i][kept++] = chains[i][k];
        chains[i].resize(kept);
    }
}

// Builds one chain per pattern at that pattern's threshold and arbitrates them when the rule asks.
// It then hands each pattern's finds to visit in pattern order, releasing each chain's memory as
// it goes and reusing one finds buffer, so visit must copy what it keeps.
void CScoreRecord::VisitSearchFinds(
    const std::vector<float>& thresholds,
    const std::function<void(unsigned short, const std::vector<RecordedFind>&)>& visit) const {
    if (thresholds.size() != m_patterns.size()) throw std::invalid_argument("one threshold per pattern");
    std::vector<std::vector<std::size_t>> chains;
    for (std::size_t i = 0; i < m_patterns.size(); ++i)
        chains.push_back(Chain(static_cast<unsigned short>(i), thresholds[i]));
    if (m_rule.arbitrate) Arbitrate(chains);
    std::vector<RecordedFind> finds;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const auto pattern = static_cast<unsigned short>(i);
        finds.clear();
        for (std::size_t index : chains[i]) finds.push_back(FindAt(pattern, index));
        std::vector<std::size_t>().swap(chains[i]);
        visit(pattern, finds);
    }
}

std::vector<std::vector<RecordedFind>> CScoreRecord::SearchFinds(const std::vector<float>& thresholds) const {
    std::vector<std::vector<RecordedFind>> finds;
    VisitSearchFinds(thresholds,
                     [&finds](unsigned short, const std::vector<RecordedFind>& pattern) { finds.push_back(pattern); });
    return finds;
}

// Events for all patterns, ordered by end sample and then by pattern index.
std::vector<SearchEvent> CScoreRecord::Finds(const std::vector<float>& thresholds) const {
    const std::vector<std::vector<RecordedFind>> finds = SearchFinds(thresholds);
    std::vector<SearchEvent> events;
    for (std::size_t i = 0; i < m_patterns.size(); ++i) {
        const RecordedPattern& p = m_patterns[i];
        for (const RecordedFind& f : finds[i]) {
            SearchEvent e;
            e.patternIndex = static_cast<unsigned short>(i);
            e.sampleEntry = p.entry;
            e.samplePath = p.path;
            // With ownSeconds the time is whole seconds of the find's end (100000 samples at 48000
            // Hz give 2). Otherwise it is the seconds of the first block ending at or after the
            // find, or 0 past the last block.
            if (m_rule.ownSeconds) {
                e.seconds = m_sampleRate ? std::uint32_t(f.endSample / m_sampleRate) : 0;
            } else {
                const auto block = std::lower_bound(m_blockEnds.begin(), m_blockEnds.end(), f.endSample);
                e.seconds = block == m_blockEnds.end() ? 0 : m_blockSeconds[std::size_t(block - m_blockEnds.begin())];
            }
            e.endSample = f.endSample;
            e.sampleRate = m_sampleRate;
            e.score = m_rule.shown(f.score);
            // A find's own positive seconds overrides the pattern's.
            e.patternSeconds = f.seconds > 0.0 ? f.seconds : p.seconds;
            e.stretch = f.stretch;
            events.push_back(std::move(e));
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const SearchEvent& a, const SearchEvent& b) {
        return a.endSample < b.endSample || (a.endSample == b.endSample && a.patternIndex < b.patternIndex);
    });
    return events;
}

std::vector<SearchEvent> CScoreRecord::Finds(float threshold) const {
    // Uses the same threshold for every pattern.
    return Finds(std::vector<float>(m_patterns.size(), threshold));
}

std::size_t CScoreRecord::KeptFrames() const {
    std::size_t n = 0;
    for (const Lane& lane : m_lanes) n += lane.kept.size();
    return n;
}

// An approximate heap use built from vector capacities and DequeBytes estimates; m_patterns and
// m_keys are not counted.
std::size_t CScoreRecord::Bytes() const {
    std::size_t n = m_blockEnds.capacity() * sizeof(std::uint64_t) + m_blockSeconds.capacity() * sizeof(std::uint32_t);
    for (const Lane& lane : m_lanes)
        n += DequeBytes(lane.kept) + lane.highs.capacity() * sizeof(lane.highs[0]) + DequeBytes(lane.placings) +
             lane.next.capacity() * sizeof(std::uint64_t) + lane.curve.capacity() * sizeof(float);
    return n;
}
