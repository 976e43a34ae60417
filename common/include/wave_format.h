#pragma once
// The 18-byte little-endian wave format record, laid out like the first
// 18 bytes of a WAV file's "fmt " chunk data. Shared by both libraries'
// public headers so that they can be included in one file.

#include <cstdint>

#pragma pack(push, 1)
struct tWAVEFORMATEX {
    std::uint16_t wFormatTag;  // 1 = integer PCM
    std::uint16_t nChannels;
    std::uint32_t nSamplesPerSec;  // sample frames per second
    std::uint32_t nAvgBytesPerSec;
    std::uint16_t nBlockAlign;  // bytes per sample frame, all channels
    std::uint16_t wBitsPerSample;
    std::uint16_t cbSize;
};
#pragma pack(pop)

static_assert(sizeof(tWAVEFORMATEX) == 18, "tWAVEFORMATEX must be 18 bytes");
