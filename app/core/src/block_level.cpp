/*
 * Measures a block's peak as a fraction of full scale, reading the bytes as little-endian 16-bit
 * samples.
 */
#include "block_level.h"

#include <algorithm>
#include <cstdint>

float BlockPeak(const unsigned char* bytes, std::size_t count) {
    int peak = 0;
    // An odd trailing byte is ignored.
    const std::size_t samples = count / 2;
    for (std::size_t i = 0; i < samples; ++i) {
        const int value = std::int16_t(std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
        peak = std::max(peak, value < 0 ? -value : value);
    }
    // A sample of -32768 gives exactly 1.0.
    return float(peak) / 32768.0f;
}
