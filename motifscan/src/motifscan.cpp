// The detector object: configuration, the live stream, learning entry and
// the event list. Matching itself is in compare.cpp.
#include <limits>
#include <new>

#include "band_lanes.h"
#include "filter_bank.h"
#include "match_state.h"
#include "motifscan.h"
#include "pattern_dsp.h"
#include "pattern_set.h"


// Until SetThreshold nothing can match (no ratio reaches infinity), and the
// live format is mono 16-bit 44100 Hz.
CMotifscan::CMotifscan()
    : m_matchThresholdSq(std::numeric_limits<float>::infinity()),
      m_coarseThreshold(std::numeric_limits<float>::infinity()), m_waveFormat{1, 1, 44100, 88200, 2, 16, 0}
{
}

CMotifscan::~CMotifscan() = default;

// m_ready stays false from here until the whole setup succeeds, so a failed Init leaves the live
// stream refusing input. The last filter record describes the envelope, which is why the standard
// three records give two bands.
int CMotifscan::Init(unsigned int sampleRate, int framePeriodUs, unsigned char minSeconds, unsigned char maxSeconds,
                     unsigned char filterCount, const FILTER_PARAM* filters, unsigned short maxPoints,
                     int suppressRepeats)
{
    if (!ConfigurationUsable(sampleRate, framePeriodUs, filterCount, filters)) return 0;

    m_ready = false;
    m_framePeriodUs = framePeriodUs;
    m_bandCount = static_cast<unsigned char>(filterCount - 1);
    m_maxPoints = maxPoints;
    m_minSeconds = minSeconds;
    m_maxSeconds = maxSeconds;
    m_suppressRepeats = suppressRepeats;
    m_waveFormat.nSamplesPerSec = sampleRate;

    try {
        // Both old arrays are freed before the new ones are allocated.
        m_bandFilters.reset();
        m_envelopeFilters.reset();
        m_bandFilters.reset(new CIIR[m_bandCount]);
        m_envelopeFilters.reset(new CIIR[m_bandCount]);
        DesignFilterBank(m_bandFilters.get(), m_envelopeFilters.get(), m_bandCount, filters, sampleRate, framePeriodUs);
        // The history covers maxSeconds: at 10 s and 544 us, 10000000 / 544 gives 18382 frames per
        // ring.
        if (!m_dsp.Init(sampleRate, maxSeconds * 1000, framePeriodUs, m_bandCount)) return 0;
        if (!m_match) m_match.reset(new CMatchState);
        if (!m_lanes) m_lanes.reset(new CBandLanes);
        // The match state is sized from the ring length. It reserves room for every pattern
        // already held, since patterns may be attached before Init.
        m_match->Reset(m_bandCount, m_dsp.m_frameCount);
        m_match->Reserve(m_patterns.size());
        m_lanes->Resize(m_bandCount);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_liveSamples = 0;
    // Every view is filled again, because whether a pattern fits depends on this configuration's
    // band count and history length.
    RefreshPatternFit();
    m_ready = true;
    return 1;
}

int CMotifscan::Init(unsigned int sampleRate, int suppressRepeats)
{
    return Init(sampleRate, kStandardFramePeriodUs, kStandardMinSeconds, kStandardMaxSeconds, kStandardFilterCount,
                kStandardFilters, kStandardMaxPoints, suppressRepeats);
}

void CMotifscan::RefreshPatternFit()
{
    m_match->patterns.resize(m_patterns.size());
    for (std::size_t i = 0; i < m_patterns.size(); ++i) FillView(i);
}

// Leaves held and holdFrame untouched, so a pattern's hold survives a refill. Views newly added by
// resize are value-initialised, so they start unheld.
void CMotifscan::FillView(std::size_t index)
{
    // A pattern learnt under another configuration is skipped when its
    // window would reach past the live history or its bands differ.
    const CPatternDSP& p = *m_patterns[index];
    CMatchState::PatternView& v = m_match->patterns[index];
    v.coarseY = p.CoarsePoints();
    v.fineY = p.FinePoints(0);
    v.coarseYf = p.CoarsePointsFloat();
    v.fineYf = p.FinePointsFloat(0);
    v.coarseBound = -1.0f;
    v.matchThresholdSq = m_patternThresholdSq[index];
    m_match->boundsStale = true;
    v.energy = p.m_energy.get();
    v.coarseEnergy = p.m_energy[p.BandCount()];
    v.coarseStep = p.m_coarseStep;
    v.step = p.m_step;
    v.coarseCount = p.CoarseCount();
    v.points = p.PointCount();
    v.frames = p.GetFrameCount();
    // A pattern is matched only when its band count equals this detector's, it has at least one
    // point, and its span fits in the live history.
    v.fits = p.BandCount() == m_bandCount && p.PointCount() > 0 && p.Span() <= m_dsp.m_frameCount;
}

void CMotifscan::Hold(int index, long long frameNumber)
{
    // Before the first Init there are no views: nothing to hold.
    if (m_match && static_cast<std::size_t>(index) < m_match->patterns.size()) {
        m_match->patterns[index].held = true;
        m_match->patterns[index].holdFrame = frameNumber;
    }
}

void CMotifscan::SetWaveParam(const tWAVEFORMATEX& format) { m_waveFormat = format; }

// Refuses before Init, with no stream, or once kMaxPatterns are held. The pattern is learnt with
// the current filters and limits.
int CMotifscan::AddPattern16bit(CIHarklingStream* stream, const tWAVEFORMATEX& format, unsigned char channel)
{
    if (!m_ready || !stream || m_patterns.size() >= kMaxPatterns) return 0;
    try {
        const LearnSettings settings{m_minSeconds, m_maxSeconds,        m_framePeriodUs,
                                     m_bandCount,  m_bandFilters.get(), m_envelopeFilters.get(),
                                     m_maxPoints};
        const LearnSource source{stream, format, channel};
        // LearnPatterns is given one source, so element 0 is its result; a null pointer means
        // learning produced no pattern.
        std::shared_ptr<const CPatternDSP> pattern = std::move(LearnPatterns(&source, 1, settings)[0]);
        if (!pattern) return 0;
        // Reserving before the two push_backs means a bad_alloc leaves m_patterns and
        // m_patternThresholdSq the same length: once m_patterns grows, the second push_back cannot
        // throw.
        m_match->Reserve(m_patterns.size() + 1);
        m_patternThresholdSq.reserve(m_patterns.size() + 1);
        m_patterns.push_back(std::move(pattern));
        m_patternThresholdSq.push_back(m_matchThresholdSq);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_match->patterns.resize(m_patterns.size());  // within the reserved room
    FillView(m_patterns.size() - 1);
    return 1;
}

// Shares patterns from a set and returns how many were added. first and count are clamped to the
// set. With 5 patterns, first 3 and count 10 add 2; with first 7, nothing is added and 0 is
// returned.
int CMotifscan::AttachPatterns(const CPatternSet& set, unsigned short first, unsigned short count)
{
    const std::vector<std::shared_ptr<const CPatternDSP>>& from = set.m_data->patterns;
    const std::size_t begin = first < from.size() ? first : from.size();
    std::size_t n = from.size() - begin < count ? from.size() - begin : count;
    if (n == 0 || m_patterns.size() + n > kMaxPatterns) return 0;
    const std::size_t old = m_patterns.size();
    try {
        if (!m_match) m_match.reset(new CMatchState);  // before Init: views (and holds) from now on
        m_match->Reserve(old + n);
        m_patternThresholdSq.reserve(old + n);
        m_patterns.insert(m_patterns.end(), from.begin() + begin, from.begin() + begin + n);
    } catch (const std::bad_alloc&) {
        // On allocation failure the pattern list is cut back to its old length, so it stays
        // aligned with the threshold list.
        m_patterns.resize(old);
        return 0;
    }
    // Attached patterns take the current global threshold.
    m_patternThresholdSq.resize(m_patterns.size(), m_matchThresholdSq);  // within the reserved room
    m_match->patterns.resize(m_patterns.size());                         // within the reserved room
    for (std::size_t i = old; i < m_patterns.size(); ++i) FillView(i);
    return static_cast<int>(n);
}

// Overwrites every per-pattern threshold with the new global one. Patterns added later also
// inherit it.
void CMotifscan::SetThreshold(float match, float coarse)
{
    m_matchThresholdSq = MatchThresholdSq(match);
    m_coarseThreshold = coarse;
    for (std::size_t i = 0; i < m_patterns.size(); ++i) SetPatternThresholdSq(i, m_matchThresholdSq);
}

void CMotifscan::SetPatternThreshold(unsigned short index, float match)
{
    if (index < m_patterns.size()) SetPatternThresholdSq(index, MatchThresholdSq(match));
}

// The stored threshold is always updated. The view is updated only once views exist, and it marks
// the bounds stale so BoundsCurrent reports false until RefreshBounds runs.
void CMotifscan::SetPatternThresholdSq(std::size_t index, float thresholdSq)
{
    m_patternThresholdSq[index] = thresholdSq;
    if (m_match && index < m_match->patterns.size()) {
        m_match->patterns[index].matchThresholdSq = thresholdSq;
        m_match->boundsStale = true;
    }
}

int CMotifscan::GetPatternFrameCount(unsigned short index) const
{
    return index < m_patterns.size() ? m_patterns[index]->GetFrameCount() : 0;
}

// The single-argument form uses a coarse threshold of 0.2.
void CMotifscan::SetThreshold(float match) { SetThreshold(match, 0.2f); }

int CMotifscan::Process(const unsigned char* data, int byteCount)
{
    // A block alignment below 2 could never hold a 16-bit sample (and 0
    // would never advance); a trailing partial sample is dropped.
    const int stride = m_waveFormat.nBlockAlign;
    if (!m_ready || !data || byteCount < 2 || stride < 2) return 0;
    // The sample count covers every sample whose first two bytes lie inside the block: 11 bytes
    // with stride 4 give (11 - 2) / 4 + 1 = 3 samples, at offsets 0, 4 and 8.
    return ProcessFast(data, (byteCount - 2) / stride + 1, stride, nullptr);
}

int CMotifscan::Analyse(const unsigned char* data, int byteCount, FRAME_BLOCK& frames)
{
    // The block is reset even when the call is refused, so a stale block is never returned. The
    // band count is recorded so that Match can reject a block from a different configuration.
    frames.bandCount = m_bandCount;
    frames.values.clear();
    frames.samples.clear();
    const int stride = m_waveFormat.nBlockAlign;
    if (!m_ready || !data || byteCount < 2 || stride < 2) return 0;
    return ProcessFast(data, (byteCount - 2) / stride + 1, stride, &frames);
}

// Replays frames produced by Analyse into this detector's rings and matching. Each frame takes its
// recorded sample count as the live position. The values are already envelope changes, so
// m_lastEnvelope is left alone.
int CMotifscan::Match(const FRAME_BLOCK& frames)
{
    if (!m_ready || frames.bandCount != m_bandCount) return 0;
    int result = 0;
    const float* values = frames.values.data();
    for (std::size_t f = 0; f < frames.samples.size(); ++f, values += m_bandCount) {
        for (int b = m_bandCount - 1; b >= 0; --b) m_dsp.m_rings[b].Write(values[b]);
        m_liveSamples = frames.samples[f];
        result |= FrameReady();
    }
    // Compare also covers the frames left pending by a final, short batch.
    return result | Compare();  // the frames still pending
}

int CMotifscan::FrameReady()
{
    AfterFrame();
    // Comparison runs only when kBatch frames are pending, so frames are matched in batches.
    return m_match->pending == CMatchState::kBatch ? Compare() : 0;
}

// The filter state is loaded into the lanes at the start and stored back at the end, so this path
// and Process(short) continue from the same filter state.
int CMotifscan::ProcessFast(const unsigned char* data, int sampleCount, int stride, FRAME_BLOCK* frames)
{
    CBandLanes& lanes = *m_lanes;
    lanes.Load(m_bandFilters.get(), m_envelopeFilters.get());
    const long long perFrame = m_dsp.SamplesPerFrameRun();
    int result = 0;
    long offset = 0;
    while (sampleCount > 0) {
        // As many samples as reach the next CBandLanes::kFrames frame ends.
        const int toFrame = m_dsp.SamplesToFrame();
        // Frame ends fall at toFrame, toFrame + perFrame and so on. With toFrame 18 and perFrame
        // 23, the second end is at 41. A run reaches the kFrames-th end or the end of the input,
        // whichever comes first.
        const long long reach = toFrame + (CBandLanes::kFrames - 1) * perFrame;
        const int run = reach < sampleCount ? static_cast<int>(reach) : sampleCount;
        const int ends = lanes.RunFrames(data + offset, run, stride, toFrame, static_cast<int>(perFrame));
        const unsigned long long start = m_liveSamples;
        if (frames) {
            // Only the frames go out: this detector matches nothing, so its
            // rings are left alone. Grown once per run; capacity stays from
            // block to block.
            const std::size_t values = frames->values.size(), samples = frames->samples.size();
            frames->values.resize(values + static_cast<std::size_t>(ends) * m_bandCount);
            frames->samples.resize(samples + static_cast<std::size_t>(ends));
            float* changes = frames->values.data() + values;
            unsigned long long* at = frames->samples.data() + samples;
            for (int f = 0; f < ends; ++f, changes += m_bandCount)
                m_dsp.FrameChanges(lanes.FrameEnvelopes(f), m_bandCount, changes);
            // Frame f ends at start + toFrame + f * perFrame: with start 1000, these are 1018,
            // 1041 and so on.
            for (int f = 0; f < ends; ++f) at[f] = start + static_cast<unsigned long long>(toFrame + f * perFrame);
        } else {
            float* changes = m_lanes->FrameChanges();
            for (int f = 0; f < ends; ++f) {
                m_dsp.WriteFrame(lanes.FrameEnvelopes(f), m_bandCount, changes);
                // The live position is set before FrameReady, so AfterFrame records each frame's
                // own end sample rather than the run's end.
                m_liveSamples = start + static_cast<unsigned long long>(toFrame + f * perFrame);
                result |= FrameReady();
            }
        }
        // The per-sample frame counter is realigned, so the next run or Process(short) call finds
        // frame boundaries where they belong.
        m_dsp.FramesRan(run, toFrame, ends);
        m_liveSamples = start + static_cast<unsigned int>(run);
        offset += static_cast<long>(run) * stride;
        sampleCount -= run;
    }
    lanes.Store(m_bandFilters.get(), m_envelopeFilters.get());
    // Analysis returns 1. The live path returns the results of every batch combined with the
    // comparison of the frames still pending.
    return frames ? 1 : result | Compare();  // the frames still pending
}

// The per-sample path compares after every completed frame instead of waiting for a full batch.
int CMotifscan::Process(short sample)
{
    if (!m_ready) return 0;
    const int frameDone = m_dsp.Process(sample, m_bandFilters.get(), m_envelopeFilters.get(), m_bandCount);
    ++m_liveSamples;
    if (!frameDone) return 0;
    AfterFrame();
    return Compare();
}

void CMotifscan::AfterFrame()
{
    CMatchState& ms = *m_match;
    const int length = m_dsp.m_frameCount;
    // Each ring's write position points past its newest value, so the newest value is one slot
    // back, wrapping to length - 1 when the position is 0. Ring 0's position serves for every band
    // because all rings are written together.
    const int w = m_dsp.m_rings[0].GetWritePos();
    const int pos = w == 0 ? length - 1 : w - 1;
    for (int b = 0; b < m_bandCount; ++b) ms.Push(b, m_dsp.m_rings[b].GetData()[pos]);
    ms.Advance();
    ++m_frameNumber;
    // The frame takes the next pending slot, together with its sample count and frame number.
    // FrameReady compares once kBatch slots are filled, and Process(short) compares after every
    // frame.
    ms.pendingSamples[ms.pending] = m_liveSamples;
    ms.pendingFrame[ms.pending] = m_frameNumber;
    ++ms.pending;
}

// Holds the pattern as of the current frame number; an out-of-range index is ignored.
void CMotifscan::MarkPosition(unsigned int index)
{
    if (index >= m_patterns.size()) return;
    Hold(static_cast<int>(index), m_frameNumber);
}

unsigned short CMotifscan::GetEventCount() const { return static_cast<unsigned short>(m_events.size()); }

unsigned short CMotifscan::GetEvent(unsigned short index) const
{
    // An out-of-range index is returned unchanged instead of an event.
    return index < m_events.size() ? m_events[index] : index;
}

unsigned long long CMotifscan::GetEventSampleCount(unsigned short index) const
{
    return index < m_eventSamples.size() ? m_eventSamples[index] : 0;
}

float CMotifscan::GetEventScore(unsigned short index) const
{
    return index < m_eventScores.size() ? m_eventScores[index] : 0.0f;
}

// All three lists are cleared together, so an index refers to the same event in each.
void CMotifscan::ClearEventList()
{
    m_events.clear();
    m_eventSamples.clear();
    m_eventScores.clear();
}
