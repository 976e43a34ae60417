#pragma once
// The sample data of an input recording, read in blocks of whole frames.
// Only the `data` chunk's S bytes are taken, so chunks after it are never
// fed as sound; a file cut short simply ends early.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "riff_file.h"
#include "wav_open.h"
#include "wave_format.h"

class CInputData {
public:
    // Opens and validates `path` as 44100 Hz 16-bit PCM. False with the
    // reason in plain words ("sample rate 48000 Hz, expected 44100 Hz").
    // `fault` (when given) tells what kind of refusal it was.
    bool Open(const std::string& path, std::string& reason, WavFault* fault = nullptr);

    const tWAVEFORMATEX& Format() const { return m_format; }
    std::uint64_t DataBytes() const { return m_dataBytes; }     // S
    std::uint64_t Consumed() const { return m_consumed; }       // data bytes handed out
    // File offset just after the last block handed out.
    std::uint64_t FileOffset() const { return m_dataOffset + m_consumed; }
    // nBlockAlign * 8192: the block size of both searches.
    std::size_t BlockBytes() const { return std::size_t(m_format.nBlockAlign) * 8192; }
    // nBlockAlign * nSamplesPerSec: data bytes per second of sound (fits 32
    // bits: Open admits only 44100 Hz).
    std::uint32_t BytesPerSecond() const { return std::uint32_t(m_format.nBlockAlign) * m_format.nSamplesPerSec; }

    // Reads the next block (at most BlockBytes(), whole frames) into
    // `buffer`; 0 at the end of the data or of the file.
    std::size_t ReadBlock(unsigned char* buffer);

    // True when the file ended before its data chunk's whole frames did.
    bool EndedEarly() const { return m_consumed < WholeFrameBytes(); }

private:
    // S less a partial frame at its end.
    std::uint64_t WholeFrameBytes() const { return m_dataBytes - m_dataBytes % m_format.nBlockAlign; }

    std::unique_ptr<RiffFile> m_file;
    tWAVEFORMATEX m_format{};
    std::uint64_t m_dataBytes = 0;
    std::uint64_t m_dataOffset = 0;
    std::uint64_t m_consumed = 0;
};
