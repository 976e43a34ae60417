/*
 * Builds WAV files as byte vectors and writes them to disk. WavBuilder appends chunks to a body,
 * and Build puts the RIFF header in front, using a set RiffSize as given or else the body length
 * plus 4. The helpers for 16-bit PCM files go through the same builder. Multi-byte values are
 * written little-endian.
 */
#include "harkling_testdata/wav_writer.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace testdata {

namespace {

void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, std::uint16_t(v));
    Put16(b, std::uint16_t(v >> 16));
}

// Copies the four characters of the id, not its terminating null.
void PutId(Bytes& b, const char (&id)[5]) { b.insert(b.end(), id, id + 4); }

// The full 18-byte record including cbSize; Fmt cuts or zero-extends it to the chunk size asked
// for.
Bytes FormatRecord(const tWAVEFORMATEX& f) {
    Bytes r;
    Put16(r, f.wFormatTag);
    Put16(r, f.nChannels);
    Put32(r, f.nSamplesPerSec);
    Put32(r, f.nAvgBytesPerSec);
    Put16(r, f.nBlockAlign);
    Put16(r, f.wBitsPerSample);
    Put16(r, f.cbSize);
    return r;
}

}  // namespace

tWAVEFORMATEX Pcm16Format(std::uint16_t channels, std::uint32_t rate) {
    tWAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = std::uint16_t(2 * channels);
    // For 16-bit mono at 44100 Hz: block align 2, 88200 bytes per second.
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = 16;
    return f;
}

Bytes Wav16Header(std::uint16_t channels, std::uint32_t rate, std::uint32_t dataBytes) {
    // 36 covers "WAVE", the fmt chunk's 8-byte header and 16-byte body, and the data chunk header:
    // with 6 data bytes the RIFF size is 42, the same as for the whole file.
    return WavBuilder().Fmt(Pcm16Format(channels, rate)).DataHeader(dataBytes).RiffSize(36 + dataBytes).Build();
}

Bytes Pcm16Bytes(const std::vector<std::int16_t>& samples) {
    Bytes data;
    data.reserve(samples.size() * 2);
    // The cast keeps the two's-complement bits: -2 is written as FE FF.
    for (std::int16_t s : samples) Put16(data, std::uint16_t(s));
    return data;
}

Bytes EncodeWav16(const std::vector<std::int16_t>& samples, std::uint16_t channels, std::uint32_t rate) {
    return WavBuilder().Fmt(Pcm16Format(channels, rate)).Chunk("data", Pcm16Bytes(samples)).Build();
}

bool SaveBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even when the write failed, and its own failure also fails the save.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool SaveWithHole(const std::string& path, const Bytes& bytes, std::size_t holeAt, std::uint64_t holeBytes) {
    if (holeAt > bytes.size()) return false;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const std::size_t rest = bytes.size() - holeAt;
    bool ok = holeAt == 0 || std::fwrite(bytes.data(), 1, holeAt, f) == holeAt;
    const off_t end = off_t(holeAt + holeBytes);
    // Skipped bytes read as zeros and take no disk.
    ok = ok && std::fflush(f) == 0 && ::ftruncate(::fileno(f), end) == 0 && ::fseeko(f, end, SEEK_SET) == 0;
    ok = ok && (rest == 0 || std::fwrite(bytes.data() + holeAt, 1, rest, f) == rest);
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool WriteWav16(const std::string& path, const std::vector<std::int16_t>& samples, std::uint16_t channels,
                std::uint32_t rate) {
    return SaveBytes(path, EncodeWav16(samples, channels, rate));
}

WavBuilder& WavBuilder::Fmt(const tWAVEFORMATEX& format, std::uint32_t chunkSize) {
    Bytes record = FormatRecord(format);
    record.resize(chunkSize, 0);
    return Chunk("fmt ", record);
}

WavBuilder& WavBuilder::Chunk(const char (&id)[5], const Bytes& data, bool pad) {
    Header(id, std::uint32_t(data.size()));
    Raw(data);
    // The size field keeps the unpadded length; the pad byte goes only into the body.
    if (pad && (data.size() & 1)) m_body.push_back(0);
    return *this;
}

WavBuilder& WavBuilder::Header(const char (&id)[5], std::uint32_t size) {
    PutId(m_body, id);
    Put32(m_body, size);
    return *this;
}

WavBuilder& WavBuilder::Raw(const Bytes& bytes) {
    m_body.insert(m_body.end(), bytes.begin(), bytes.end());
    return *this;
}

WavBuilder& WavBuilder::Zeros(std::size_t count) {
    m_body.resize(m_body.size() + count, 0);
    return *this;
}

WavBuilder& WavBuilder::Ramp(std::size_t count) {
    // A repeating byte pattern 0, 1, ..., 250, 0, 1, ... rather than zeros.
    for (std::size_t i = 0; i < count; ++i) m_body.push_back(std::uint8_t(i % 251));
    return *this;
}

WavBuilder& WavBuilder::RiffSize(std::uint32_t size) {
    m_riffSize = size;
    return *this;
}

Bytes WavBuilder::Build() const {
    Bytes out;
    out.reserve(m_body.size() + 12);
    PutId(out, "RIFF");
    // Plus 4 for the "WAVE" tag that follows the size field.
    Put32(out, m_riffSize ? *m_riffSize : std::uint32_t(m_body.size() + 4));
    PutId(out, "WAVE");
    out.insert(out.end(), m_body.begin(), m_body.end());
    return out;
}

}  // namespace testdata
