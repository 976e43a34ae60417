#pragma once
// Motifscan: finds learnt short sounds in a stream of 16-bit PCM samples.
//
// Analysis. Each band b runs band filter b (a biquad, CIIR), takes the
// absolute value and smooths it with envelope low-pass b. Every P input
// samples (P = sampleRate * framePeriodUs / 1e6, truncated; 23 at 44100 Hz
// and 544 us) a feature frame is written: per band the change of the
// envelope since the previous frame, D_b = e_b(now) - e_b(previous frame),
// in input sample units (float). CDSP keeps the newest frames per band in a
// ring (CCircleBuffer). Sums and filter steps run in double and round to
// float where stated; results are bit-exact and independent of how the
// input is cut into blocks (filter and frame state carry across calls).
//
// Matching. A learnt pattern holds up to maxPoints points per band, taken
// every s-th frame of the end of its recording. After each live frame
// every armed pattern is correlated with the live frames at the same step
// ending now: a coarse pre-test on band 0 (every tenth point), then per
// band the squared cosine r = Sxy^2 / (Sxx * E) must reach match^2 with
// Sxy > 0. A match appends the pattern index to the event list and, with
// suppressRepeats, holds the pattern for its own length in frames (tested
// again from the (F + 2)-th frame after the match).
//
// Usage:
//   CMotifscan det;
//   if (!det.Init(44100, 0)) return;
//   det.AddPattern16bit(&stream, sampleFormat, 0);   // once per sound
//   det.SetThreshold(0.7f);
//   det.SetWaveParam(inputFormat);
//   if (det.Process(block, byteCount)) {
//     for (unsigned short i = 0; i < det.GetEventCount(); ++i) use(det.GetEvent(i));
//     det.ClearEventList();
//   }
//
// Safe defaults: before SetThreshold nothing matches; before SetWaveParam
// the live stream is mono 16-bit 44100 Hz (block alignment 2). Process
// returns 0 and consumes nothing before a successful Init or with a block
// alignment below 2. No operation throws, except an allocation failure
// while an event is appended.

#include <memory>
#include <vector>

#include "wave_format.h"

#ifndef MOTIFSCAN_API
#define MOTIFSCAN_API __attribute__((visibility("default")))
#endif

// Filter type codes of FILTER_PARAM::nType; any other code passes through.
constexpr unsigned char FILTER_LOWPASS = 1;
constexpr unsigned char FILTER_HIGHPASS = 2;
constexpr unsigned char FILTER_BANDPASS = 3;  // peak gain 1 at the centre

// One filter of the analysis bank: type code, frequency in Hz, quality.
struct FILTER_PARAM {
    unsigned char nType;
    unsigned int nFreq;
    float fQ;
};

// One biquad section, direct form I, float coefficients and state:
//   y = b0*x + b1*x1 + b2*x2 - a1*y1 - a2*y2
// summed left to right in double and rounded to float. Design() computes
// the cookbook low-, high- or band-pass (0 dB peak) coefficients and keeps
// the state. A Q <= 0, a sample rate of 0 or a frequency at or above half
// the rate is not refused: the coefficients may then be non-finite (or the
// response meaningless) and the output NaN, but nothing traps.
class MOTIFSCAN_API CIIR {
public:
    CIIR() = default;  // pass-through: b0 = 1, all else 0
    void Design(unsigned char nType, unsigned int nFreq, unsigned int sampleRate, float fQ);
    float Filter(float x);

    unsigned char m_type = 0;
    unsigned int m_freq = 0;
    float m_q = 0.0f;
    float m_b0 = 1.0f, m_b1 = 0.0f, m_b2 = 0.0f;
    float m_a1 = 0.0f, m_a2 = 0.0f;
    float m_x2 = 0.0f, m_x1 = 0.0f;
    float m_y2 = 0.0f, m_y1 = 0.0f;
};

// A ring of float values. The value of age a (1 = newest) sits at index
// m_writePos - a, wrapped once into 0 .. m_length - 1. Empty until Create.
class MOTIFSCAN_API CCircleBuffer {
public:
    CCircleBuffer() = default;
    CCircleBuffer(const CCircleBuffer&) = delete;
    CCircleBuffer& operator=(const CCircleBuffer&) = delete;

    // Allocates `length` zeros, write position 0; 1 on success, 0 when
    // the length is not positive or memory runs out (then empty).
    int Create(int length);
    void Write(float value);
    float GetAge(int age) const;  // age in 1 .. length

    int GetLength() const { return m_length; }
    int GetWritePos() const { return m_writePos; }
    const float* GetData() const { return m_data.get(); }
    float* GetData() { return m_data.get(); }
    // Moves the write position back by one (wrapping) and stores there.
    void WriteBackward(float value);

private:
    std::unique_ptr<float[]> m_data;
    int m_length = -1;
    int m_writePos = -1;
};

class CMotifscan;
class CMotifscanTestAccess;
class CBandLanes;

// The analysis front-end: turns samples into per-band feature frames and
// keeps the newest m_frameCount frames of each band in its rings. It owns
// no filters; the caller passes its band and envelope filter arrays (at
// least bandCount each) with every sample, and the same bandCount each time.
class MOTIFSCAN_API CDSP {
public:
    CDSP();
    ~CDSP();
    CDSP(const CDSP&) = delete;
    CDSP& operator=(const CDSP&) = delete;

    // Rings of historyMs * 1000 / framePeriodUs frames, frames of
    // sampleRate * framePeriodUs / 1e6 samples. 1 ready; 0 for a period
    // or ring length that is not positive, or exhausted memory (then the
    // object holds no rings).
    int Init(unsigned int sampleRate, int historyMs, int framePeriodUs, unsigned char bandCount);
    // 1 if this sample completed a frame. Must follow a successful Init.
    int Process(short sample, CIIR* bandFilters, CIIR* envelopeFilters, unsigned char bandCount);
    CCircleBuffer* GetPatterns();  // ring k belongs to band k
    const CCircleBuffer* GetPatterns() const;

    int GetFrameCount() const { return m_frameCount; }
    int GetSamplesPerFrame() const { return m_samplesPerFrame; }

protected:
    friend class CMotifscan;
    friend class CMotifscanTestAccess;

    void Release();
    // The block path: samples still to run before the current frame
    // completes (at least 1); then, after `run` of them (no more) went
    // through `lanes`, counts them and writes the frame when it completed
    // (returns 1 then).
    int SamplesToFrame() const;
    int LanesRan(const CBandLanes& lanes, int run, unsigned char bandCount);
    // The block path by frames (CBandLanes::RunFrames): each frame end's
    // envelopes written in turn (the frame's values also to `changes`, one
    // per band), then the samples run counted; `firstRun` was
    // SamplesToFrame() before the run, `frames` the frame ends met.
    void WriteFrame(const float* envelopes, unsigned char bandCount, float* changes);
    // WriteFrame without the rings: only the frame's values (to `changes`).
    void FrameChanges(const float* envelopes, unsigned char bandCount, float* changes);
    void FramesRan(int run, int firstRun, int frames);
    // Samples from one frame end to the next on the block path (at least 1).
    int SamplesPerFrameRun() const;

    int m_frameCount = 0;
    std::unique_ptr<CCircleBuffer[]> m_rings;
    std::unique_ptr<float[]> m_lastEnvelope;
    int m_sampleCount = 0;
    int m_samplesPerFrame = 0;
};

// Byte stream over the sample data of one recording, implemented by the
// caller and lent to AddPattern16bit for one call. Not owned through this
// interface: the owner destroys the concrete object through its own type.
class CIHarklingStream {
public:
    virtual int GetLength() = 0;                                         // bytes of sample data
    virtual int Read(unsigned char* buffer, int offset, int count) = 0;  // bytes read, <= 0 at end
    virtual int Seek(int position) = 0;                                  // > 0 on success

protected:
    ~CIHarklingStream() = default;
};

class CPatternDSP;
class CMatchState;
struct CPatternSetData;

// Feature frames as one detector's front end completed them (Analyse), for
// other detectors to match (Match).
struct FRAME_BLOCK {
    unsigned char bandCount = 0;
    std::vector<float> values;                // frame f, band b at [f * bandCount + b]
    std::vector<unsigned long long> samples;  // live samples fed when frame f completed
};

// One recording for CPatternSet::AddPatterns16bit: what AddPattern16bit
// takes, and its outcome.
struct PATTERN_SOURCE {
    CIHarklingStream* stream;
    tWAVEFORMATEX format;
    unsigned char channel;
    int learnt;  // set by AddPatterns16bit: 1 learnt, 0 refused
};

// Learnt patterns that several detectors share read-only. Learning here
// gives, bit for bit, the pattern a detector with the same configuration
// learns with AddPattern16bit. A detector attaches the patterns (see
// CMotifscan::AttachPatterns) by sharing them, not copying them: each
// pattern lives as long as the set or any detector that attached it, so
// the set may be destroyed or learn more after attaching.
//
//   CPatternSet set;
//   set.Init(44100);                        // as CMotifscan::Init(44100, ...)
//   set.AddPattern16bit(&stream, format, 0);   // once per sound
//   for each detector, on any thread: det.Init(44100, 1); det.AttachPatterns(set);
//
// Not copyable. Learning (Init, AddPattern16bit) on one thread with no
// other call on the set meanwhile; the const calls, AttachPatterns
// included, from any number of threads at once. Learnt patterns never
// change, and matching keeps its state (holds) in the detector.
class MOTIFSCAN_API CPatternSet {
public:
    CPatternSet();
    ~CPatternSet();
    CPatternSet(const CPatternSet&) = delete;
    CPatternSet& operator=(const CPatternSet&) = delete;

    // The learning part of CMotifscan::Init, same arguments and refusals
    // (no live analysis is created). Patterns learnt before stay.
    int Init(unsigned int sampleRate, int framePeriodUs, unsigned char minSeconds, unsigned char maxSeconds,
             unsigned char filterCount, const FILTER_PARAM* filters, unsigned short maxPoints);
    int Init(unsigned int sampleRate);  // the standard configuration
    // As CMotifscan::AddPattern16bit: 1 learnt as the next pattern, 0
    // refused (also before a successful Init).
    int AddPattern16bit(CIHarklingStream* stream, const tWAVEFORMATEX& format, unsigned char channel);
    // Learns `count` recordings as the next patterns, in order, exactly as
    // AddPattern16bit on each in turn, about twice as fast: two recordings
    // run through the filters side by side, so every entry needs a stream
    // object of its own. Sets each entry's `learnt`; returns how many were.
    // With `threads` 2 or more, the later half of the entries is learnt on
    // a thread of its own meanwhile (its streams are read there; the call
    // returns when both halves are done): the same patterns, outcomes and
    // order. Should that thread not start, all are learnt on the caller's.
    int AddPatterns16bit(PATTERN_SOURCE* sources, int count, int threads = 1);
    unsigned short GetPatternCount() const;

private:
    friend class CMotifscan;
    std::unique_ptr<CPatternSetData> m_data;
};

// The detector: configuration, live front-end, learnt patterns, events.
// Not copyable. All calls on one object from one thread.
class MOTIFSCAN_API CMotifscan {
public:
    CMotifscan();
    ~CMotifscan();
    CMotifscan(const CMotifscan&) = delete;
    CMotifscan& operator=(const CMotifscan&) = delete;

    // 1 configured. 0 for a zero sample rate, a frame period below one
    // sample period (or not positive), fewer than 2 filters (nothing
    // changes then), or a failure while (re)creating the live analysis.
    // Patterns learnt before stay; a pattern whose window no longer fits
    // the live history, or whose band count differs, is skipped in
    // matching. Resets the live sample counter; holds keep counting frames
    // across Init.
    int Init(unsigned int sampleRate, int framePeriodUs, unsigned char minSeconds, unsigned char maxSeconds,
             unsigned char filterCount, const FILTER_PARAM* filters, unsigned short maxPoints, int suppressRepeats);
    // Standard configuration: 544 us, 1..10 s, bands 800 Hz Q 4 and
    // 2000 Hz Q 10, 50 Hz Q 1 envelope, 160 points.
    int Init(unsigned int sampleRate, int suppressRepeats);

    void SetWaveParam(const tWAVEFORMATEX& format);
    // Learns a 16-bit recording as the next pattern; 1 learnt, 0 refused.
    int AddPattern16bit(CIHarklingStream* stream, const tWAVEFORMATEX& format, unsigned char channel);
    // Appends patterns first .. first + count - 1 of the set (fewer where
    // the set ends) as the next patterns of this detector, shared, armed.
    // Works before Init too. Returns how many were attached: 0 when the
    // range is empty or the detector would exceed 32767 patterns.
    int AttachPatterns(const CPatternSet& set, unsigned short first = 0, unsigned short count = 0xffff);
    // Gives every pattern, and every pattern learnt later, the match
    // threshold `match`; the coarse threshold is for all patterns.
    void SetThreshold(float match, float coarse);
    void SetThreshold(float match);  // coarse 0.2
    // Gives pattern `index` alone the match threshold `match`, until the
    // next SetThreshold; ignored for an index not learnt. A pattern's finds
    // at its own threshold are those it has when every pattern has that
    // threshold: patterns never interact.
    void SetPatternThreshold(unsigned short index, float match);

    // The fine test's rule, for callers that replay recorded scores. The
    // threshold is squared as a float product (0.7f gives 0.48999998f), and
    // a frame passes the fine test in every band exactly when its score (the
    // smallest per-band ratio, GetEventScore) is not below that square. The
    // coarse test does not depend on the match threshold, so a frame found
    // at one threshold is found at every threshold t with
    // PassesMatch(score, MatchThresholdSq(t)), holds aside.
    static float MatchThresholdSq(float match) { return match * match; }
    static bool PassesMatch(float score, float thresholdSq) { return !(thresholdSq > score); }
    // F of pattern `index`, its length in frames (0 for an index not
    // learnt): a match holds the pattern until the (F + 2)-th frame after.
    int GetPatternFrameCount(unsigned short index) const;

    // Little-endian PCM, first channel of each nBlockAlign-byte block; a
    // trailing partial sample is dropped. 1 if any pattern was found.
    int Process(const unsigned char* data, int byteCount);
    int Process(short sample);

    // One input on several threads: one detector runs the front end alone
    // (Analyse), others with the same configuration match its frames, in
    // order, each against its own patterns (Match), each on one thread.
    // Analyse is Process without matching: `frames` gets the frames of this
    // block (replacing what it held) and no pattern is tested (nor are the
    // detector's own rings written); it returns 0 when it runs nothing
    // (where Process would not). Match takes
    // them as its own front end's: holds, events and their sample counts
    // are those Process over the same blocks would give; 1 if any pattern
    // was found, 0 also before Init or for another band count.
    int Analyse(const unsigned char* data, int byteCount, FRAME_BLOCK& frames);
    int Match(const FRAME_BLOCK& frames);

    void MarkPosition(unsigned int index);  // holds pattern `index` from now

    unsigned short GetEventCount() const;
    unsigned short GetEvent(unsigned short index) const;  // index itself when out of range
    // Live samples fed since the last Init when the event's frame completed.
    unsigned long long GetEventSampleCount(unsigned short index) const;  // 0 out of range
    // Smallest fine-test ratio r (squared cosine) over the bands.
    float GetEventScore(unsigned short index) const;  // 0 out of range
    void ClearEventList();

private:
    friend class CMotifscanTestAccess;

    int Compare();      // matches the frames completed since the last call
    void AfterFrame();  // records a completed frame for Compare
    // With `frames`, the front end alone: frames appended there, not matched.
    int ProcessFast(const unsigned char* data, int sampleCount, int stride, FRAME_BLOCK* frames);
    int FrameReady();  // after the rings took a frame: queue it, match a full batch
    void RefreshPatternFit();
    void FillView(std::size_t index);
    void Hold(int index, long long frameNumber);
    void SetPatternThresholdSq(std::size_t index, float thresholdSq);

    CDSP m_dsp;
    unsigned char m_minSeconds = 0;
    unsigned char m_maxSeconds = 0;
    int m_framePeriodUs = 0;
    unsigned char m_bandCount = 0;
    std::unique_ptr<CIIR[]> m_bandFilters;
    std::unique_ptr<CIIR[]> m_envelopeFilters;
    unsigned short m_maxPoints = 0;
    float m_matchThresholdSq;                 // given to patterns learnt from now on
    std::vector<float> m_patternThresholdSq;  // per pattern, beside m_patterns
    float m_coarseThreshold;
    int m_suppressRepeats = 0;
    tWAVEFORMATEX m_waveFormat;
    std::vector<std::shared_ptr<const CPatternDSP>> m_patterns;  // learnt here or attached
    std::vector<unsigned short> m_events;

    // Beside each event: live sample count and score.
    std::vector<unsigned long long> m_eventSamples;
    std::vector<float> m_eventScores;
    bool m_ready = false;                  // last Init succeeded
    unsigned long long m_liveSamples = 0;  // since the last Init
    long long m_frameNumber = 0;           // frames ever completed; hold distances
    std::unique_ptr<CMatchState> m_match;  // contiguous live history, scratch lists
    std::unique_ptr<CBandLanes> m_lanes;   // block path of the filter bank
};
