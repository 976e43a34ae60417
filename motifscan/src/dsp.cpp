// The analysis front-end: band filter, rectifier, envelope smoother per
// band, and a feature frame (envelope change) every m_samplesPerFrame samples.
#include <climits>
#include <cmath>
#include <new>

#include "band_lanes.h"
#include "motifscan.h"

CDSP::CDSP() = default;
CDSP::~CDSP() = default;

// Frees the rings and the last-envelope array. Init calls it before allocating again and after
// every failed step, so a half-built set of rings is never kept.
void CDSP::Release()
{
    m_rings.reset();
    m_lastEnvelope.reset();
}

int CDSP::Init(unsigned int sampleRate, int historyMs, int framePeriodUs, unsigned char bandCount)
{
    // A period or ring length of zero would divide by zero or leave no slot
    // to write a frame to.
    if (framePeriodUs <= 0) return 0;
    const long long frames = static_cast<long long>(historyMs) * 1000 / framePeriodUs;
    if (frames <= 0 || frames > INT_MAX) return 0;
    // Samples per frame are truncated: at 44100 Hz and 544 us, 23990400 / 1000000 gives 23. A very
    // low rate can give 0, and then Process ends a frame on every sample.
    const long long perFrame = static_cast<long long>(sampleRate) * framePeriodUs / 1000000;

    Release();
    m_sampleCount = 0;
    m_samplesPerFrame = perFrame > INT_MAX ? INT_MAX : static_cast<int>(perFrame);
    m_frameCount = static_cast<int>(frames);

    m_rings.reset(new (std::nothrow) CCircleBuffer[bandCount]);
    // The trailing () zero-fills the array, so the first frame's change is the envelope itself.
    m_lastEnvelope.reset(new (std::nothrow) float[bandCount]());
    if (!m_rings || !m_lastEnvelope) {
        Release();
        return 0;
    }
    for (int k = 0; k < bandCount; ++k) {
        if (!m_rings[k].Create(m_frameCount)) {
            Release();
            return 0;
        }
    }
    return 1;
}

int CDSP::Process(short sample, CIIR* bandFilters, CIIR* envelopeFilters, unsigned char bandCount)
{
    int frameDone = 0;
    // With 23 samples per frame, the 23rd sample after a reset completes the frame and the count
    // restarts at zero.
    if (++m_sampleCount >= m_samplesPerFrame) {
        m_sampleCount = 0;
        frameDone = 1;
    }
    const float x = sample;
    // Every band is filtered on every sample, so the filter state never skips input. The envelope
    // is the low-passed absolute value of the band output. A ring receives only the change in that
    // envelope since the previous frame end.
    for (int k = bandCount - 1; k >= 0; --k) {
        const float e = envelopeFilters[k].Filter(std::fabs(bandFilters[k].Filter(x)));
        if (frameDone) {
            // The difference is taken in double and rounded to float once, in the same form as
            // LanesRan and FrameChanges, so the per-sample and batched paths write equal values.
            m_rings[k].Write(static_cast<float>(static_cast<double>(e) - m_lastEnvelope[k]));
            m_lastEnvelope[k] = e;
        }
    }
    return frameDone;
}

CCircleBuffer* CDSP::GetPatterns() { return m_rings.get(); }

const CCircleBuffer* CDSP::GetPatterns() const { return m_rings.get(); }

int CDSP::SamplesPerFrameRun() const { return m_samplesPerFrame < 1 ? 1 : m_samplesPerFrame; }

// Returns the samples still needed to end the current frame: with 23 per frame and 5 counted, this
// gives 18. The result is never below 1.
int CDSP::SamplesToFrame() const
{
    const int toFrame = m_samplesPerFrame - m_sampleCount;
    return toFrame < 1 ? 1 : toFrame;
}

// Counts a run of samples that has already been filtered elsewhere. If the run ends before the
// frame boundary, the count just grows. Otherwise one frame is written from the lanes' current
// envelopes and the count resets to zero.
int CDSP::LanesRan(const CBandLanes& lanes, int run, unsigned char bandCount)
{
    if (run < SamplesToFrame()) {
        m_sampleCount += run;
        return 0;
    }
    m_sampleCount = 0;
    for (int k = bandCount - 1; k >= 0; --k) {
        const float e = lanes.Envelope(k);
        m_rings[k].Write(static_cast<float>(static_cast<double>(e) - m_lastEnvelope[k]));
        m_lastEnvelope[k] = e;
    }
    return 1;
}

// The changes buffer must hold bandCount floats. It receives the same values that go into the
// rings.
void CDSP::WriteFrame(const float* envelopes, unsigned char bandCount, float* changes)
{
    FrameChanges(envelopes, bandCount, changes);
    for (int k = bandCount - 1; k >= 0; --k) m_rings[k].Write(changes[k]);
}

void CDSP::FrameChanges(const float* envelopes, unsigned char bandCount, float* changes)
{
    for (int k = bandCount - 1; k >= 0; --k) {
        const float e = envelopes[k];
        changes[k] = static_cast<float>(static_cast<double>(e) - m_lastEnvelope[k]);
        m_lastEnvelope[k] = e;
    }
}

// Realigns the sample count after a run that held `frames` frame ends, the first one firstRun
// samples in. With 23 per frame, run 60 and firstRun 18, the ends fall at 18 and 41, so the count
// becomes 60 - 18 - 23 = 19.
void CDSP::FramesRan(int run, int firstRun, int frames)
{
    if (frames == 0)
        m_sampleCount += run;
    else
        m_sampleCount = run - firstRun - (frames - 1) * SamplesPerFrameRun();
}
