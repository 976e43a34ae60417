#pragma once
// Byte-level helpers of the sample path: 16-bit little-endian reads from
// unaligned frame data, and the 32-bit wrap of the resonator states.

#include <cstdint>

namespace dialwatch {

inline std::int32_t ReadLe16(const unsigned char* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// States are signed 32-bit; a sum that leaves that range wraps modulo 2^32,
// the same in every kernel.
inline std::int32_t Wrap32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Channel readers of one frame: channel 1 alone, or channel 1 minus channel 2.
struct ChannelOne {
    static std::int32_t Read(const unsigned char* frame) { return ReadLe16(frame); }
};
struct ChannelDifference {
    static std::int32_t Read(const unsigned char* frame) { return ReadLe16(frame) - ReadLe16(frame + 2); }
};

}  // namespace dialwatch
