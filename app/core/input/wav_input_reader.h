#pragma once
// The WAV road: a 44.1 kHz 16-bit PCM WAV read by the WAV reader exactly as
// it always was. Its own format record goes to the detector (channel 0 of
// several is what the detector hears), progress counts data bytes, and
// block times are file offsets over the byte rate, behind a canonical
// 44-byte header. These are the exact path's results: they never move.

#include <memory>

#include "input_data.h"
#include "input_reader.h"

class CWavInputReader : public IInputReader {
public:
    // Takes a WAV the WAV reader opened; false when its block buffer cannot
    // be had ("out of memory").
    bool Start(CInputData&& wav, std::string& reason);

    bool Decoded() const override { return false; }
    const tWAVEFORMATEX& FeedFormat() const override { return m_wav.Format(); }
    std::uint32_t Rate() const override { return m_wav.Format().nSamplesPerSec; }
    int HeardChannel() const override { return 1; }
    std::uint64_t ProgressRange() const override { return m_wav.DataBytes(); }
    std::uint32_t ProgressPerSecond() const override { return m_wav.BytesPerSecond(); }
    const unsigned char* NextBlock(std::size_t& bytes) override;
    std::uint64_t ProgressPosition() const override { return m_wav.Consumed(); }
    std::uint32_t BlockEndSeconds() const override;
    std::uint64_t FedFrames() const override { return m_wav.Consumed() / m_wav.Format().nBlockAlign; }
    std::uint64_t InputFrameAt(std::uint64_t fedFrames) const override { return fedFrames; }
    bool EndedEarly() const override { return m_wav.EndedEarly(); }
    bool Incomplete() const override { return m_wav.Cut(); }
    std::string EndReason() const override { return "the file ends before its data chunk does"; }

private:
    CInputData m_wav;
    std::unique_ptr<unsigned char[]> m_block;
};
