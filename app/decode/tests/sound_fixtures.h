#pragma once
// Recordings for tests, written at test time through libsndfile itself
// (no audio files in the repository). Samples are floats at full scale
// +-1.0, interleaved by channel.

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// `format` is a libsndfile format (SF_FORMAT_FLAC | SF_FORMAT_PCM_24, ...).
// False when libsndfile cannot write it here (sf_format_check) or fails.
bool WriteSound(const std::string& path, int format, int rate, int channels, const std::vector<float>& interleaved);

// Whether libsndfile can write `format` at all on this machine.
bool CanWrite(int format, int rate, int channels);

// One channel of 16-bit values as floats (v / 32768), placed in channel
// `channel` of `channels`, the others silent.
std::vector<float> Spread(const std::vector<std::int16_t>& mono, int channels, int channel);
std::vector<float> Spread(const std::vector<float>& mono, int channels, int channel);

// 16-bit values as floats at full scale +-1.0 (v / 32768).
std::vector<float> Float(const std::vector<std::int16_t>& pcm);

// `mono` at `from` Hz converted to `to` Hz in one go by libsoxr (the same
// moment stays at the same time; the length scales with the rate).
std::vector<float> Resampled(const std::vector<float>& mono, double from, double to);

// A fresh directory under /tmp, removed with its files.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The file's first `bytes` bytes, copied to `to` (a file cut short).
bool Truncate(const std::string& from, const std::string& to, std::size_t bytes);

}  // namespace fixtures
