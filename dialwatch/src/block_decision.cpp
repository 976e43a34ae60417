#include "block_decision.h"

namespace dialwatch {
namespace {

const char kDtmfDigits[] = "123A456B789C*0#D";

// Strongest filter in [first, last) whose power beats `running` (strictly, so
// the lower index wins ties); `running` takes the winner's power. -1: none.
int BestAbove(const WideInt* power, int first, int last, WideInt& running) {
    int best = -1;
    for (int i = first; i < last; ++i) {
        if (power[i] > running) {
            running = power[i];
            best = i;
        }
    }
    return best;
}

}  // namespace

WideInt FilterPower(std::int16_t coefficient, std::int32_t state1, std::int32_t state2) {
    const WideInt s1 = state1;
    const WideInt s2 = state2;
    // Arithmetic shift: the floor of the exact product over 16384.
    return s1 * s1 + s2 * s2 - ((coefficient * s1 * s2) >> 14);
}

unsigned char DecideBlock(const ResonatorBank& bank, int filterCount, std::int64_t& sumSquares, std::int32_t threshold,
                          bool dtmfMode) {
    const WideInt energy = static_cast<WideInt>(filterCount) * sumSquares;
    if (energy == 0) return 0;  // silent block (states are zero too) or no filters
    // T is x^2 * N in Q4, so L = T * E / 256 = x^2 * N * E / 16 (/ 32 in
    // DTMF mode): the power a filter must beat, on the scale of P (Q0).
    const WideInt limit = (static_cast<WideInt>(threshold) * energy) >> 8;
    sumSquares = 0;

    WideInt power[256];
    for (int i = 0; i < filterCount; ++i) power[i] = FilterPower(bank.coefficients[i], bank.state1[i], bank.state2[i]);
    const int lanes = bank.groups * kLanesPerGroup;
    for (int j = 0; j < lanes; ++j) bank.state1[j] = bank.state2[j] = 0;

    const int half = filterCount / 2;
    WideInt running = limit;
    const int lower = BestAbove(power, 0, half, running);
    if (dtmfMode) running = limit;
    const int upper = BestAbove(power, half, filterCount, running);

    if (dtmfMode) {
        if (lower < 0 || upper < 0) return 0;
        return static_cast<unsigned char>(kDtmfDigits[half * (lower - 1) + upper]);
    }
    const int best = upper >= 0 ? upper : lower;
    if (best < 0) return 0;
    return static_cast<unsigned char>(0x31 + best);  // modulo 256; byte 0 means no digit
}

}  // namespace dialwatch
