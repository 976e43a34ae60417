#pragma once
// Opening and validating PCM WAV files.
//
// OpenSampleFile and OpenInputFile open `path` (UTF-8), find the RIFF/WAVE
// chunk, read the 18-byte format record from the start of the `fmt ` chunk
// (a 16-byte chunk's record takes the next two bytes, then the position is
// put back), check it against the expected `nSamplesPerSec` and
// `wBitsPerSample` the caller set in `format`, find the `data` chunk after
// `fmt `, and check the data size S against the file's byte rate A:
// A <= S <= k * A with k = 10 (sample) or 7200 (input, two hours).
// The file must begin with its RIFF/WAVE header; a RIFF size of 0 (left by
// recorders that stream) means "to the end of the file".
// Also refused, each with the field and its value named: a `fmt ` chunk
// shorter than 16 or longer than 18 bytes, 0 or more than kMaxWavChannels
// channels, a block alignment other than 2 bytes per channel, a byte rate
// other than nSamplesPerSec * nBlockAlign, and (sample only) data beyond the
// stream's 31-bit offsets.
//
// S is what the file holds: a data chunk that claims more than the file
// has after its start (0xFFFFFFFF from a streaming recorder, or a recording
// cut off) counts the bytes present, the limits above measure those, and
// `error->warning` says "the file ends before its data chunk does" (with
// `error->cut` set unless the size is the streaming recorder's).
//
// Success: returns S, overwrites `format` with the file's 18 bytes and
// leaves the file positioned at the first byte of sample data; for an input
// `file->Tell()` is then the data offset, and a reader should take only S
// bytes from there (in whole blocks of nBlockAlign), since chunks may follow.
// Failure: returns 0, the file is closed, the handle is none (the stream
// holds no file and reports length 0), `format` is unchanged, and `error`
// (when given) says why in plain words. An empty path returns 0 at once and
// touches neither the file system nor the handle.
//
//   tWAVEFORMATEX fmt{}; fmt.nSamplesPerSec = 44100; fmt.wBitsPerSample = 16;
//   WavOpenError why;
//   std::unique_ptr<RiffFile> in;
//   std::uint32_t size = OpenInputFile(path, in, fmt, &why);
//   if (size == 0) std::fprintf(stderr, "%s: %s\n", path.c_str(), why.text.c_str());

#include <cstdint>
#include <memory>
#include <string>

#include "riff_file.h"
#include "sound_file_stream.h"
#include "wave_format.h"

enum class WavFault {
    None,
    EmptyPath,
    CannotOpen,  // "cannot open: <strerror>"
    IsDirectory,
    NotRegularFile,
    EmptyFile,
    NotRiffWave,  // no RIFF chunk of form WAVE
    Truncated,    // the file ends inside a chunk header
    ReadError,    // read or seek failed
    NoFmtChunk,
    ShortFmt,   // fewer than 18 bytes readable from the fmt chunk's start
    FormatTag,  // not integer PCM (1)
    SampleRate,
    BitsPerSample,
    FmtSize,   // fmt chunk shorter than 16 or longer than 18 bytes
    RiffSize,  // RIFF size 1..3: not even the form type fits
    NoChannels,
    TooManyChannels,  // more than kMaxWavChannels
    BlockAlign,       // nBlockAlign != 2 * nChannels
    ByteRate,         // nAvgBytesPerSec != nSamplesPerSec * nBlockAlign
    NoDataChunk,      // no data chunk after fmt
    TooShort,         // S < A
    TooLong,          // S > k * A
    TooLarge,         // sample data beyond 2 GiB - 1 (stream offsets are 31-bit)
};

// Widest frame read: a block of 8192 frames (the unit of the searches and
// of their result times) then stays within 1 MiB whatever a header says.
constexpr unsigned kMaxWavChannels = 64;

struct WavOpenError {
    WavFault fault = WavFault::None;
    std::string text;     // e.g. "sample rate 48000 Hz, expected 44100 Hz"; empty on success
    std::string warning;  // success only: what the caller should still be told, else empty
    // success only: the data chunk claims more than the file holds, and not
    // as a streaming recorder's 0xFFFFFFFF: the recording is cut.
    bool cut = false;
};

std::uint32_t OpenSampleFile(const std::string& path, CSoundFileStream& stream, tWAVEFORMATEX& format,
                             WavOpenError* error = nullptr);

std::uint32_t OpenInputFile(const std::string& path, std::unique_ptr<RiffFile>& file, tWAVEFORMATEX& format,
                            WavOpenError* error = nullptr);
