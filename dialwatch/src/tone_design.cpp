#include "tone_design.h"

#include <cmath>
#include <limits>

namespace dialwatch {

std::int16_t ToneCoefficient(int frequency, std::uint32_t sampleRate) {
    if (sampleRate == 0) return 0;
    // 2*pi rounded to single precision, product and quotient in double.
    const float w =
        static_cast<float>(static_cast<double>(frequency) * 6.2831854820251465 / static_cast<double>(sampleRate));
    const float cosine = static_cast<float>(std::cos(static_cast<double>(w)));
    // |cosine| <= 1, so the truncated product always fits 16 bits.
    return static_cast<std::int16_t>(static_cast<double>(cosine) * 32767.0);
}

std::int32_t BlockLength(std::uint32_t sampleRate) {
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(sampleRate) * 10 / 1000);
}

std::int32_t ScaleThreshold(float threshold, std::int32_t blockLength, bool dtmfMode) {
    const double scaled = static_cast<double>(threshold) * static_cast<double>(threshold) * 4096.0;
    std::int16_t q = 32767;
    // Converting a double whose truncation leaves int64 is undefined; such
    // values (and NaN, which fails the comparison) take the strictest q.
    if (scaled < 9223372036854775808.0) {
        const auto whole = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
        q = static_cast<std::int16_t>(static_cast<std::uint16_t>(whole));
    }
    // q is x^2 in Q12; T = q * N / 256 is x^2 * N in Q4 (halved for DTMF).
    std::int64_t t = (static_cast<std::int64_t>(q) * blockLength) >> 8;
    if (t > std::numeric_limits<std::int32_t>::max()) t = std::numeric_limits<std::int32_t>::max();
    if (t < std::numeric_limits<std::int32_t>::min()) t = std::numeric_limits<std::int32_t>::min();
    auto result = static_cast<std::int32_t>(t);
    if (dtmfMode) result >>= 1;
    return result;
}

}  // namespace dialwatch
