#include "standard_detector.h"

namespace standard_detector {

int Init(CMotifscan& detector, bool suppressRepeats) {
    const FILTER_PARAM filters[3] = {
        {3, 800, 4.0f},   // band-pass
        {3, 2000, 10.0f}, // band-pass
        {1, 50, 1.0f},    // envelope low-pass
    };
    return detector.Init(kSampleRate, kFramePeriodUs, kMinSeconds, kMaxSeconds, 3, filters,
                         kMaxPoints, suppressRepeats ? 1 : 0);
}

int SamplesPerFrame(unsigned liveRate) {
    return int(std::int64_t(liveRate) * kFramePeriodUs / 1000000);
}

std::int64_t KeptMilliseconds(std::uint64_t dataBytes, const tWAVEFORMATEX& format) {
    const std::uint64_t bytesPerMs = std::uint64_t(format.nBlockAlign) * format.nSamplesPerSec / 1000;
    if (bytesPerMs == 0) return 0;
    const std::int64_t durationMs = std::int64_t(dataBytes / bytesPerMs);
    return durationMs - std::int64_t(kFramePeriodUs) * 10 / 1000;
}

double PatternSeconds(std::int64_t keptMs, unsigned liveRate) {
    if (keptMs <= 0 || liveRate == 0) return 0.0;
    const std::int64_t frames = keptMs * 1000 / kFramePeriodUs;
    return double(frames * SamplesPerFrame(liveRate)) / liveRate;
}

}  // namespace standard_detector
