#pragma once
// Selection of one rank among floats without partitioning.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace landmark {

// The value of rank `rank` (< values.size(), 0 the smallest) in `values`:
// what nth_element leaves there, up to the sign of a zero. By the keys'
// digits from the top: each pass counts one digit of the keys that share
// the digits found so far. `keys` is scratch.
float ValueOfRank(const std::vector<float>& values, std::size_t rank, std::vector<std::uint32_t>& keys);

}  // namespace landmark
