#pragma once
// Internal to the filter bank: the per-instruction-set group kernels and the
// loop over groups they share. A kernel K<Reader, kEnergy>::Run takes one
// group of eight lanes through `frames` frames and returns sum(x^2) when
// kEnergy is set (0 otherwise).

#include <cstdint>

#include "pcm.h"
#include "resonator_bank.h"

namespace dialwatch {

template <template <class, bool> class Kernel, class Reader>
std::int64_t RunGroups(const ResonatorBank& bank, const unsigned char* data, int frameBytes, long frames) {
    // The energy is counted once, with the first group.
    std::int64_t energy =
        Kernel<Reader, true>::Run(bank.coefficients, bank.state1, bank.state2, data, frameBytes, frames);
    for (int g = 1; g < bank.groups; ++g) {
        const int lane = g * kLanesPerGroup;
        Kernel<Reader, false>::Run(bank.coefficients + lane, bank.state1 + lane, bank.state2 + lane, data, frameBytes,
                                   frames);
    }
    return energy;
}

template <template <class, bool> class Kernel>
std::int64_t RunBank(const ResonatorBank& bank, const unsigned char* data, int frameBytes, bool subtract, long frames) {
    if (bank.groups <= 0 || frames <= 0) return 0;
    return subtract ? RunGroups<Kernel, ChannelDifference>(bank, data, frameBytes, frames)
                    : RunGroups<Kernel, ChannelOne>(bank, data, frameBytes, frames);
}

std::int64_t RunResonatorsSse41(const ResonatorBank& bank, const unsigned char* data, int frameBytes, bool subtract,
                                long frames);
std::int64_t RunResonatorsAvx2(const ResonatorBank& bank, const unsigned char* data, int frameBytes, bool subtract,
                               long frames);

}  // namespace dialwatch
