#include "pcm_clip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "wav_open.h"

bool ReadPcmClip(const std::string& path, double fromSeconds, double toSeconds, PcmClip& clip, std::string& reason) {
    tWAVEFORMATEX format{};
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    std::unique_ptr<RiffFile> file;
    WavOpenError error;
    const std::uint32_t size = OpenInputFile(path, file, format, &error);
    if (size == 0) {
        reason = error.text.empty() ? "cannot be used" : error.text;
        return false;
    }
    const std::int64_t dataOffset = file->Tell();
    const std::uint64_t frames = size / format.nBlockAlign;
    const auto frameAt = [&](double seconds) {
        const double f = std::floor(std::max(0.0, seconds) * format.nSamplesPerSec);
        return std::min<std::uint64_t>(frames, f >= double(frames) ? frames : std::uint64_t(f));
    };
    const std::uint64_t from = frameAt(fromSeconds);
    const std::uint64_t to = std::max(from, frameAt(toSeconds));
    const std::uint64_t bytes = (to - from) * format.nBlockAlign;
    if (dataOffset < 0 || bytes > std::uint64_t(std::numeric_limits<int>::max()) ||
        file->Seek(dataOffset + std::int64_t(from * format.nBlockAlign), SEEK_SET) < 0) {
        reason = "read error";
        return false;
    }
    clip.bytes.resize(std::size_t(bytes));
    const int got = bytes ? file->Read(clip.bytes.data(), int(bytes)) : 0;
    if (got < 0) {
        reason = "read error";
        return false;
    }
    // A file cut short gives what it has, in whole frames.
    clip.bytes.resize(std::size_t(got) - std::size_t(got) % format.nBlockAlign);
    clip.sampleRate = format.nSamplesPerSec;
    clip.channels = format.nChannels;
    clip.startSeconds = double(from) / format.nSamplesPerSec;
    return true;
}
