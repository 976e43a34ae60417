/*
 * Sets up the envelope detector and the pattern set with one shared configuration (rate, frame
 * period, length limits, three filters and a point limit). It also converts between data bytes,
 * kept milliseconds, frames and seconds by the rules the learner applies.
 */
#include "standard_detector.h"

#include <algorithm>
#include <cmath>

namespace standard_detector {

namespace {

constexpr FILTER_PARAM kFilters[3] = {
    {FILTER_BANDPASS, 800, 4.0f}, {FILTER_BANDPASS, 2000, 10.0f}, {FILTER_LOWPASS, 50, 1.0f},  // envelope
};

// Half-power edge of a second-order band-pass: f0 (sqrt(1 + 1/(4Q^2)) -+ 1/(2Q)).
double BandEdge(const FILTER_PARAM& band, double side) {
    const double q = band.fQ;
    // For 800 Hz with Q 4, the edges are about 706 and 906 Hz; for 2000 Hz with Q 10, they are
    // about 1902 and 2102 Hz.
    return band.nFreq * (std::sqrt(1.0 + 1.0 / (4.0 * q * q)) + side / (2.0 * q));
}

}  // namespace

int Init(CMotifscan& detector, bool suppressRepeats) {
    return detector.Init(kSampleRate, kFramePeriodUs, kMinSeconds, kMaxSeconds, 3, kFilters, kMaxPoints,
                         suppressRepeats ? 1 : 0);
}

int SamplesPerFrame(unsigned liveRate) { return int(std::int64_t(liveRate) * kFramePeriodUs / 1000000); }

int Init(CPatternSet& patterns) {
    return patterns.Init(kSampleRate, kFramePeriodUs, kMinSeconds, kMaxSeconds, 3, kFilters, kMaxPoints);
}

BandSpan AnalysisBands() {
    // The low edge starts huge so the first band-pass sets it; with no band-pass filter, the span
    // stays {1e300, 0}.
    BandSpan span{1e300, 0.0};
    for (const FILTER_PARAM& filter : kFilters) {
        if (filter.nType != FILTER_BANDPASS) continue;
        span.lowHz = std::min(span.lowHz, BandEdge(filter, -1.0));
        span.highHz = std::max(span.highHz, BandEdge(filter, +1.0));
    }
    return span;
}

std::int64_t KeptMilliseconds(std::uint64_t dataBytes, const tWAVEFORMATEX& format) {
    // At 44100 Hz mono 16-bit, bytesPerMs is 88200 / 1000 = 88, with the fraction dropped.
    const std::uint64_t bytesPerMs = std::uint64_t(format.nBlockAlign) * format.nSamplesPerSec / 1000;
    if (bytesPerMs == 0) return 0;
    const std::int64_t durationMs = std::int64_t(dataBytes / bytesPerMs);
    // The data is floored to whole milliseconds less kFramePeriodUs * 10 / 1000 ms, so a very
    // short recording gives a negative value.
    return durationMs - std::int64_t(kFramePeriodUs) * 10 / 1000;
}

FrameRange LearnableFrames(const tWAVEFORMATEX& format) {
    const std::uint64_t frame = format.nBlockAlign;
    const std::uint64_t bytesPerMs = frame * format.nSamplesPerSec / 1000;
    if (frame == 0 || bytesPerMs == 0) return {};
    const std::uint64_t margin = std::uint64_t(kFramePeriodUs) * 10 / 1000;
    // D = bytes / bytesPerMs must lie within min + margin .. max + margin.
    const std::uint64_t leastBytes = (kMinSeconds * 1000ull + margin) * bytesPerMs;
    // This is the largest byte count whose division by bytesPerMs still gives at most the maximum
    // plus the margin.
    const std::uint64_t mostBytes = (kMaxSeconds * 1000ull + margin + 1) * bytesPerMs - 1;
    // The least count rounds up and the most rounds down, so both limits are whole frames inside
    // the byte range.
    return {(leastBytes + frame - 1) / frame, mostBytes / frame};
}

double PatternSeconds(std::int64_t keptMs, unsigned liveRate) {
    if (keptMs <= 0 || liveRate == 0) return 0.0;
    // Kept milliseconds become whole detector frames, then input samples at the live rate.
    const std::int64_t frames = keptMs * 1000 / kFramePeriodUs;
    return double(frames * SamplesPerFrame(liveRate)) / liveRate;
}

}  // namespace standard_detector
