#pragma once
// The fixed-point Goertzel filter bank: per sample and per filter
//     s = x + ((c * s1) >> 14) - s2,  s2 = s1,  s1 = s
// with c a Q15 cosine (so c >> 14 acts as 2*cos(w) in Q14), the product at
// 64 bits, an arithmetic shift, and 32-bit states that wrap modulo 2^32.
// Filters sit in groups of eight lanes; a run over many frames keeps one
// group's states in registers (vector lanes where the CPU allows) and
// returns the block's energy contribution sum(x^2). Every kernel gives
// bit-identical states.

#include <cstdint>

namespace dialwatch {

constexpr int kLanesPerGroup = 8;

struct ResonatorBank {
    const std::int16_t* coefficients;  // Q15 cosines, groups * 8 entries
    std::int32_t* state1;              // latest recursion values
    std::int32_t* state2;              // the values before those
    int groups;
};

enum class ResonatorKernel { kPortable, kSse41, kAvx2 };

bool KernelSupported(ResonatorKernel kernel);
ResonatorKernel FastestKernel();

// Runs `frames` frames of `frameBytes` bytes each through every group; x is
// channel 1, or channel 1 minus channel 2 (at data + 2) when `subtract`.
// The caller keeps every read inside its buffer. Returns sum(x^2), 0 when the
// bank has no groups.
std::int64_t RunResonators(const ResonatorBank& bank, const unsigned char* data, int frameBytes, bool subtract,
                           long frames);
std::int64_t RunResonatorsWith(ResonatorKernel kernel, const ResonatorBank& bank, const unsigned char* data,
                               int frameBytes, bool subtract, long frames);

// One sample through every lane (the per-sample form of Process).
void StepResonators(const ResonatorBank& bank, std::int32_t x);

}  // namespace dialwatch
