#pragma once
// CSoundFileStream: the program's CIHarklingStream over the sample data of
// one WAV file, filled by OpenSampleFile (wav_open.h).
//
// Positions count from the first byte of the `data` chunk's data.
//   GetLength()  size of the sample data (0 when never opened).
//   Read(b,o,n)  reads up to n bytes into b + o; the result is the number
//                of those bytes that still belonged to the sample data. The
//                read that crosses the end returns only its in-data part and
//                every later read returns the (zero or negative) count left;
//                bytes past the end may still land in the buffer.
//   Seek(p)      moves to sample-data byte p; returns the absolute file
//                offset (> 0 on an open stream) or -1.
// Without an open file Read and Seek return -1. Destruction closes the file.
// A stream is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "motifscan.h"
#include "riff_file.h"
#include "wave_format.h"

struct WavOpenError;

class CSoundFileStream final : public CIHarklingStream {
public:
    CSoundFileStream() = default;
    ~CSoundFileStream() = default;
    CSoundFileStream(const CSoundFileStream&) = delete;
    CSoundFileStream& operator=(const CSoundFileStream&) = delete;

    int GetLength() override;
    int Read(unsigned char* buffer, int offset, int count) override;
    int Seek(int position) override;

    bool IsOpen() const { return m_hFile != nullptr; }

private:
    friend std::uint32_t OpenSampleFile(const std::string& path, CSoundFileStream& stream, tWAVEFORMATEX& format,
                                        WavOpenError* error);

    std::unique_ptr<RiffFile> m_hFile;  // open file, or none
    std::int32_t m_nDataOffset = 0;     // absolute offset of the first sample byte
    std::int32_t m_nRemaining = 0;      // sample bytes left from the position; may go negative
    std::int32_t m_nDataSize = 0;       // size of the data chunk's data
};
