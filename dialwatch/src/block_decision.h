#pragma once
// The per-block decision: each filter's power against the limit scaled from
// the block energy, the row/column (DTMF) or single-tone group search, and
// the digit character. Runs once per block, never per sample.

#include <cstdint>

#include "resonator_bank.h"

namespace dialwatch {

// Power of one filter: s1^2 + s2^2 - ((c * s1 * s2) >> 14), exact. The triple
// product passes 2^63 for loud low tones, so everything is formed at 128 bits.
__extension__ typedef __int128 WideInt;
WideInt FilterPower(std::int16_t coefficient, std::int32_t state1, std::int32_t state2);

// Decides the finished block of `filterCount` filters with the scaled
// threshold T. sumSquares is the block's sum(x^2); E = filterCount * sumSquares.
// E == 0: no digit, nothing changes. Otherwise every lane's states and
// sumSquares are set to 0. Returns the digit byte, or 0 for no digit.
unsigned char DecideBlock(const ResonatorBank& bank, int filterCount, std::int64_t& sumSquares, std::int32_t threshold,
                          bool dtmfMode);

}  // namespace dialwatch
