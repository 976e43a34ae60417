#include "block_level.h"

#include <algorithm>
#include <cstdint>

float BlockPeak(const unsigned char* bytes, std::size_t count) {
    // The least and the largest value apart: two plain reductions, which
    // vectorise; the magnitude is taken once at the end (-32768 included).
    std::int16_t lo = 0, hi = 0;
    const std::size_t samples = count / 2;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto value = std::int16_t(std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    }
    return float(std::max(-int(lo), int(hi))) / 32768.0f;
}
