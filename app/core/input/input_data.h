#pragma once
// The sample data of an input recording, read in blocks of whole frames.
// Only the `data` chunk's S bytes are taken, so chunks after it are never
// fed as sound; a file cut short (before or while it is read) ends early.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "riff_file.h"
#include "wav_open.h"
#include "wave_format.h"

class CInputData {
public:
    static constexpr std::uint64_t kCanonicalHeaderBytes = 44;

    // Opens and validates `path` as 44100 Hz 16-bit PCM. False with the
    // reason in plain words ("sample rate 48000 Hz, expected 44100 Hz").
    // `fault` (when given) tells what kind of refusal it was.
    bool Open(const std::string& path, std::string& reason, WavFault* fault = nullptr);

    const tWAVEFORMATEX& Format() const { return m_format; }
    std::uint64_t DataBytes() const { return m_dataBytes; }  // S, the bytes the file holds
    std::uint64_t Consumed() const { return m_consumed; }    // data bytes handed out
    // What block times count: the data bytes handed out, behind a canonical
    // 44-byte header. Chunks before the data (LIST, JUNK, bext, of any size)
    // shift no time, and a file with the usual header keeps the times its
    // file offsets always gave, to the second.
    std::uint64_t TimeOffset() const { return kCanonicalHeaderBytes + m_consumed; }
    // nBlockAlign * 8192: the block size of both searches.
    std::size_t BlockBytes() const { return std::size_t(m_format.nBlockAlign) * 8192; }
    // nBlockAlign * nSamplesPerSec: data bytes per second of sound (fits 32
    // bits: Open admits only 44100 Hz).
    std::uint32_t BytesPerSecond() const { return std::uint32_t(m_format.nBlockAlign) * m_format.nSamplesPerSec; }

    // Reads the next block (at most BlockBytes(), whole frames) into
    // `buffer`; 0 at the end of the data or of the file.
    std::size_t ReadBlock(unsigned char* buffer);

    // True when the file ended before its data chunk's whole frames did
    // (its data chunk claims more than it holds, or it shrank while read).
    bool EndedEarly() const { return m_cutShort || m_consumed < WholeFrameBytes(); }
    // Of those, a file that holds less than its data chunk declares (not a
    // streaming recorder's unset size) or shrank while read.
    bool Cut() const { return m_cut || m_consumed < WholeFrameBytes(); }

private:
    // S less a partial frame at its end.
    std::uint64_t WholeFrameBytes() const { return m_dataBytes - m_dataBytes % m_format.nBlockAlign; }

    std::unique_ptr<RiffFile> m_file;
    tWAVEFORMATEX m_format{};
    std::uint64_t m_dataBytes = 0;
    std::uint64_t m_consumed = 0;
    bool m_cutShort = false;
    bool m_cut = false;
};
