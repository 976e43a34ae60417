#pragma once
// Reading a fuzzer's bytes as choices: each call takes what it needs from
// the front and gives 0 once the bytes run out, so every input is a valid
// script and a shorter one is a prefix of a longer.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "wave_format.h"

class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::uint8_t Byte() { return m_size ? (--m_size, *m_data++) : 0; }
    std::uint16_t U16() {
        const std::uint16_t low = Byte();
        return std::uint16_t(low | Byte() << 8);
    }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | std::uint32_t(U16()) << 16;
    }
    // Takes up to `count` bytes; sets `taken` to how many there were.
    const std::uint8_t* Take(std::size_t count, std::size_t& taken) {
        taken = count < m_size ? count : m_size;
        const std::uint8_t* p = m_data;
        m_data += taken;
        m_size -= taken;
        return p;
    }
    std::size_t Left() const { return m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

inline tWAVEFORMATEX PcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits = 16) {
    tWAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = std::uint16_t(channels * ((bits + 7) / 8));
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// A format record the libraries may be handed: the ones the program uses,
// others they must handle, and hostile ones (no frame, odd or huge frames,
// no rate, absurd rates), or all 18 bytes from the input.
inline tWAVEFORMATEX ChooseFormat(FuzzBytes& in) {
    const std::uint8_t pick = in.Byte();
    tWAVEFORMATEX f = PcmFormat(1, 44100);
    switch (pick % 16) {
    case 0: break;
    case 1: f = PcmFormat(2, 44100); break;
    case 2: f = PcmFormat(1, 8000); break;
    case 3: f = PcmFormat(2, 48000); break;
    case 4: f = PcmFormat(6, 44100); break;
    case 5: f.nBlockAlign = 0; break;
    case 6: f.nBlockAlign = 1; break;
    case 7:
        f = PcmFormat(2, 44100);
        f.nBlockAlign = 3;
        break;
    case 8: f.nBlockAlign = 65535; break;
    case 9: f.nChannels = 0; break;
    case 10: f.nChannels = 65535; break;
    case 11: f.nSamplesPerSec = 0; break;
    case 12: f.nSamplesPerSec = 1; break;
    case 13: f.nSamplesPerSec = 0xFFFFFFFFu; break;
    case 14: f = PcmFormat(1, 44100, 8); break;
    default: {
        std::size_t got = 0;
        const std::uint8_t* raw = in.Take(sizeof f, got);
        f = tWAVEFORMATEX{};
        std::memcpy(&f, raw, got);  // the record is packed little-endian, as on this host
        break;
    }
    }
    return f;
}
