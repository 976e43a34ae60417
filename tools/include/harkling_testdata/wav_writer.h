#pragma once
// Writing WAV files for tests and demo data.
//
// WriteWav16 writes a well-formed 16-bit PCM file (44-byte header, 16-byte
// fmt chunk) from interleaved samples. WavBuilder assembles any RIFF/WAVE
// byte image chunk by chunk, including malformed ones: fmt chunks of any
// size, chunk headers whose size lies about what follows, odd sizes with or
// without the pad byte, raw bytes and a RIFF size of the caller's choice.
//
//   WavBuilder b;
//   b.Fmt(Pcm16Format(1, 44100), 20).Chunk("LIST", {1, 2, 3}).DataHeader(882000).Zeros(100);
//   b.Save(dir + "/lying.wav");

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wave_format.h"

namespace testdata {

using Bytes = std::vector<unsigned char>;

// 1 = integer PCM, 16 bits, nBlockAlign = 2 * channels, byte rate to match.
tWAVEFORMATEX Pcm16Format(std::uint16_t channels, std::uint32_t rate);

// Canonical 16-bit PCM WAV file image / file. `samples` are interleaved.
Bytes EncodeWav16(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate);
bool WriteWav16(const std::string& path, const std::vector<std::int16_t>& samples, std::uint16_t channels,
                std::uint32_t rate);

// Pieces for writing a long file in parts: the 44-byte header of a file
// with `dataBytes` bytes of samples, and samples as little-endian bytes.
Bytes Wav16Header(std::uint16_t channels, std::uint32_t rate, std::uint32_t dataBytes);
Bytes Pcm16Bytes(const std::vector<std::int16_t>& samples);

bool SaveBytes(const std::string& path, const Bytes& bytes);
// Saves `bytes` with `holeBytes` zero bytes inserted before bytes[holeAt]
// as a hole in the file (no disk used): gigabyte files for size limits, or
// a file extended past its last byte (holeAt = bytes.size()).
bool SaveWithHole(const std::string& path, const Bytes& bytes, std::size_t holeAt, std::uint64_t holeBytes);

// Builds "RIFF" <size> "WAVE" followed by the chunks added, in order.
class WavBuilder {
public:
    // fmt chunk of `chunkSize` bytes: the 18-byte record, cut short or
    // padded with zeros to that size.
    WavBuilder& Fmt(const tWAVEFORMATEX& format, std::uint32_t chunkSize = 16);
    // Header, data, and the pad byte when the size is odd and `pad` is set.
    WavBuilder& Chunk(const char (&id)[5], const Bytes& data, bool pad = true);
    // A header only, with any size; the caller adds (or not) what follows.
    WavBuilder& Header(const char (&id)[5], std::uint32_t size);
    WavBuilder& DataHeader(std::uint32_t size) { return Header("data", size); }
    WavBuilder& Raw(const Bytes& bytes);
    WavBuilder& Zeros(std::size_t count);
    // Bytes 0, 1, 2, ... (mod 251): recognisable sample data.
    WavBuilder& Ramp(std::size_t count);
    // Override the RIFF size (default: the true size of what follows it).
    WavBuilder& RiffSize(std::uint32_t size);

    Bytes Build() const;
    bool Save(const std::string& path) const { return SaveBytes(path, Build()); }

private:
    Bytes m_body;
    std::optional<std::uint32_t> m_riffSize;
};

}  // namespace testdata
