/*
 * Configures a CMotifscan with two band-pass filters and an envelope low-pass, and does the length
 * arithmetic around it: a sample's data size becomes the milliseconds kept after a margin of ten
 * frame periods, the same margin bounds the byte range whose kept length is learnable, and a kept
 * length becomes seconds in whole frames at the live rate.
 */
#include "standard_detector.h"

namespace standard_detector {

int Init(CMotifscan& detector) {
    const FILTER_PARAM filters[3] = {
        {3, 800, 4.0f},   // band-pass
        {3, 2000, 10.0f}, // band-pass
        {1, 50, 1.0f},    // envelope low-pass
    };
    return detector.Init(kSampleRate, kFramePeriodUs, kMinSeconds, kMaxSeconds, 3, filters,
                         kMaxPoints, kSuppressRepeats);
}

std::int64_t KeptMilliseconds(std::uint64_t dataBytes, const tWAVEFORMATEX& format) {
    // Integer division truncates here: 16-bit mono at 44.1 kHz has nBlockAlign 2, giving 88 bytes
    // per ms, not 88.2.
    const std::uint64_t bytesPerMs = std::uint64_t(format.nBlockAlign) * format.nSamplesPerSec / 1000;
    if (bytesPerMs == 0) return 0;
    const std::int64_t durationMs = std::int64_t(dataBytes / bytesPerMs);
    return durationMs - std::int64_t(kFramePeriodUs) * 10 / 1000;
}

FrameRange LearnableFrames(const tWAVEFORMATEX& format) {
    const std::uint64_t frame = format.nBlockAlign;
    const std::uint64_t bytesPerMs = frame * format.nSamplesPerSec / 1000;
    if (frame == 0 || bytesPerMs == 0) return {};
    const std::uint64_t margin = std::uint64_t(kFramePeriodUs) * 10 / 1000;
    // D = bytes / bytesPerMs must lie within min + margin .. max + margin.
    const std::uint64_t leastBytes = (kMinSeconds * 1000ull + margin) * bytesPerMs;
    // This is the last byte count whose floor division still gives max plus margin; the least
    // count is rounded up to whole frames and the most down.
    const std::uint64_t mostBytes = (kMaxSeconds * 1000ull + margin + 1) * bytesPerMs - 1;
    return {(leastBytes + frame - 1) / frame, mostBytes / frame};
}

double PatternSeconds(std::int64_t keptMs, unsigned liveRate) {
    if (keptMs <= 0 || liveRate == 0) return 0.0;
    const std::int64_t frames = keptMs * 1000 / kFramePeriodUs;
    const std::int64_t samplesPerFrame = std::int64_t(liveRate) * kFramePeriodUs / 1000000;
    return double(frames * samplesPerFrame) / liveRate;
}

}  // namespace standard_detector
