#include "rank_select.h"

#include <algorithm>
#include <cstring>

namespace landmark {

namespace {

// Float bits mapped so that unsigned order is the floats' order (-0 just
// below +0, which compare equal anyway).
std::uint32_t OrderKey(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return (u & 0x80000000u) ? ~u : u | 0x80000000u;
}

float FromOrderKey(std::uint32_t k) {
    const std::uint32_t u = (k & 0x80000000u) ? k & 0x7fffffffu : ~k;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

}  // namespace

// Far fewer branches than a partition, whose comparisons of cell values
// the predictor cannot learn.
float ValueOfRank(const std::vector<float>& values, std::size_t rank, std::vector<std::uint32_t>& keys) {
    constexpr unsigned kDigitBits[3] = {11, 11, 10};
    std::uint32_t count[1u << 11];
    // Exactly as large as the largest template yet: resize alone may
    // double it, and the templates are what the memory peak is made of.
    keys.reserve(values.size());
    keys.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) keys[i] = OrderKey(values[i]);
    std::uint32_t prefix = 0;
    unsigned shift = 32;
    std::size_t live = keys.size();
    for (unsigned d = 0; d < 3; ++d) {
        const unsigned bits = kDigitBits[d];
        shift -= bits;
        const std::uint32_t digitMask = (1u << bits) - 1;
        std::fill(count, count + (1u << bits), 0u);
        for (std::size_t i = 0; i < live; ++i) ++count[(keys[i] >> shift) & digitMask];
        std::uint32_t digit = 0;
        while (rank >= count[digit]) rank -= count[digit++];
        prefix |= digit << shift;
        if (d == 2) break;
        // Keep only the keys with this digit, for the next.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < live; ++i) {
            keys[kept] = keys[i];
            kept += ((keys[i] >> shift) & digitMask) == digit;
        }
        live = kept;
    }
    return FromOrderKey(prefix);
}

}  // namespace landmark
