#pragma once
// Design-time numbers of the tone filter bank, computed once per Init or
// SetThreshold call: resonator coefficients, block length, scaled threshold.

#include <cstdint>

namespace dialwatch {

// cos(2*pi*f/fs) * 32767 truncated to 16 bits (Q15 cosine): w and its cosine
// are rounded to single precision on purpose. 0 when fs is 0.
std::int16_t ToneCoefficient(int frequency, std::uint32_t sampleRate);

// Samples per 10 ms block: fs * 10 / 1000 in integer division (0 below 100 Hz).
std::int32_t BlockLength(std::uint32_t sampleRate);

// T from the caller's threshold x: q = low 16 bits of trunc(x*x*4096) (values
// too large for 64 bits, and NaN, give 32767), T = (q * N) >> 8 clamped to
// 32 bits, halved in DTMF mode.
std::int32_t ScaleThreshold(float threshold, std::int32_t blockLength, bool dtmfMode);

}  // namespace dialwatch
