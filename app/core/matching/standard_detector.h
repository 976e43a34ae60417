#pragma once
// The detector setup every sound search uses, and the length a learnt
// pattern spans in the input (for the start time of a detection).

#include <cstdint>

#include "motifscan.h"

namespace standard_detector {

constexpr unsigned kSampleRate = 44100;
constexpr unsigned kBitsPerSample = 16;
constexpr int kFramePeriodUs = 544;
constexpr unsigned char kMinSeconds = 1;
constexpr unsigned char kMaxSeconds = 10;
constexpr unsigned short kMaxPoints = 160;
constexpr int kSuppressRepeats = 1;

// Init with the standard configuration (two band-pass bands, 50 Hz
// envelope); a recording search does not suppress repeats. Returns Init's
// result.
int Init(CMotifscan& detector, bool suppressRepeats = kSuppressRepeats != 0);
// The same configuration for learning once into a shared set.
int Init(CPatternSet& patterns);

// Input frames per analysis frame at `liveRate` (23 at 44100 Hz).
int SamplesPerFrame(unsigned liveRate);

// The frequencies the band-pass bands cover, from the lowest band's lower
// half-power edge to the highest band's upper one.
struct BandSpan {
    double lowHz;
    double highHz;
};
BandSpan AnalysisBands();

// Milliseconds the learner keeps of a recording of `dataBytes` bytes:
// D - 10 frame periods, with D measured in whole milliseconds at a truncated
// bytes-per-millisecond rate. Negative or 0 for unusable formats.
std::int64_t KeptMilliseconds(std::uint64_t dataBytes, const tWAVEFORMATEX& format);

// The whole frames a recording in `format` may hold for the learner to take
// it: exactly those whose KeptMilliseconds lies within kMinSeconds ..
// kMaxSeconds (at 44100 Hz, any channel count: 44220 .. 440263 frames,
// 1.00272 .. 9.98329 s). {0, 0} for unusable formats.
struct FrameRange {
    std::uint64_t least = 0;
    std::uint64_t most = 0;
};
FrameRange LearnableFrames(const tWAVEFORMATEX& format);

// Seconds a pattern of `keptMs` spans in a live stream at `liveRate`: its
// F = keptMs * 1000 / T frames of (liveRate * T / 1e6) whole samples each.
double PatternSeconds(std::int64_t keptMs, unsigned liveRate);

}  // namespace standard_detector
