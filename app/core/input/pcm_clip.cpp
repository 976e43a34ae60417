/*
 * Reads a one-channel 16-bit stretch of a recording by one of two roads. A WAV the WAV reader
 * takes, heard on channel 0, is copied from its data chunk. Any other file is opened by CPcmSource
 * with the chosen channel and read in blocks at its own rate. Both roads turn seconds into frames
 * through FrameAt and return what a cut file holds rather than failing. The WAV reader's refusal
 * reason is kept for when decoding also fails.
 */
#include "pcm_clip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "pcm_source.h"
#include "search_input.h"
#include "wav_open.h"

namespace {

// The frame at `seconds`, held to 0..frames (frames < 0: no end known).
std::uint64_t FrameAt(double seconds, std::uint32_t rate, std::int64_t frames) {
    // At 44100 Hz, 1.5 s gives frame 66150; a negative time gives 0.
    const double f = std::floor(std::max(0.0, seconds) * rate);
    // An unknown end (negative frames) leaves only the int64 ceiling as the limit.
    const double last = frames < 0 ? double(std::numeric_limits<std::int64_t>::max()) : double(frames);
    return f >= last ? std::uint64_t(last) : std::uint64_t(f);
}

// The WAV road: the data chunk's bytes, channel 0 of each frame.
bool ClipFromWav(RiffFile& file, const tWAVEFORMATEX& format, std::uint32_t size, double fromSeconds, double toSeconds,
                 PcmClip& clip, std::string& reason) {
    const std::int64_t dataOffset = file.Tell();
    const std::size_t frameBytes = format.nBlockAlign;
    // The count is of whole frames; a trailing partial frame is left out.
    const std::int64_t frames = size / frameBytes;
    const std::uint64_t from = FrameAt(fromSeconds, format.nSamplesPerSec, frames);
    // A `to` before `from` gives an empty clip rather than a wrapped length.
    const std::uint64_t to = std::max(from, FrameAt(toSeconds, format.nSamplesPerSec, frames));
    const std::uint64_t bytes = (to - from) * frameBytes;
    // Read takes an int, so a stretch past INT_MAX bytes is refused, as is a negative Tell.
    if (dataOffset < 0 || bytes > std::uint64_t(std::numeric_limits<int>::max()) ||
        file.Seek(dataOffset + std::int64_t(from * frameBytes), SEEK_SET) < 0) {
        reason = "read error";
        return false;
    }
    std::vector<unsigned char> raw(static_cast<std::size_t>(bytes));
    const int got = bytes ? file.Read(raw.data(), int(bytes)) : 0;
    if (got < 0) {
        reason = "read error";
        return false;
    }
    // A file cut short gives what it has, in whole frames.
    const std::size_t whole = std::size_t(got) / frameBytes;
    clip.bytes.resize(whole * 2);
    for (std::size_t f = 0; f < whole; ++f) {
        // The first two bytes of each frame are channel 0's sample.
        clip.bytes[2 * f] = raw[f * frameBytes];
        clip.bytes[2 * f + 1] = raw[f * frameBytes + 1];
    }
    clip.sampleRate = format.nSamplesPerSec;
    clip.channels = 1;
    clip.startSeconds = double(from) / format.nSamplesPerSec;
    return true;
}

// The decoded road, at the recording's own rate.
bool ClipFromDecoded(CPcmSource& source, double fromSeconds, double toSeconds, PcmClip& clip) {
    const std::uint32_t rate = source.InputRate();
    // `from` is the frame SkipInput returns, so startSeconds below tells where the clip begins.
    const std::uint64_t from = source.SkipInput(FrameAt(fromSeconds, rate, source.InputFrames()));
    const std::uint64_t to = std::max(from, FrameAt(toSeconds, rate, source.InputFrames()));
    constexpr std::size_t kBlock = 8192;
    std::uint64_t wanted = to - from;
    clip.bytes.clear();
    while (wanted > 0) {
        const std::size_t ask = std::size_t(std::min<std::uint64_t>(kBlock, wanted));
        const std::size_t at = clip.bytes.size();
        // The clip grows by the frames asked for, then shrinks to the frames got, so a short read
        // leaves no tail.
        clip.bytes.resize(at + ask * 2);
        const std::size_t got = source.ReadBlock(clip.bytes.data() + at, ask);
        clip.bytes.resize(at + got * 2);
        if (got == 0) break;  // the end, or damage: what was read stands
        wanted -= got;
    }
    clip.sampleRate = rate;
    clip.channels = 1;
    clip.startSeconds = double(from) / rate;
    return true;
}

}  // namespace

bool ReadPcmClip(const std::string& path, const ChannelChoice& channel, double fromSeconds, double toSeconds,
                 PcmClip& clip, std::string& reason) {
    clip = PcmClip();
    tWAVEFORMATEX format{};
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    std::unique_ptr<RiffFile> file;
    WavOpenError error;
    const std::uint32_t size = OpenInputFile(path, file, format, &error);
    // The WAV road is taken only when the WAV reader took the file and channel 0 alone is heard.
    if (size != 0 && !channel.mix && channel.index == 0)
        return ClipFromWav(*file, format, size, fromSeconds, toSeconds, clip, reason);
    // Faults of the file itself end here; other WAV refusals fall through to decoding.
    if (size == 0 && IsFileFault(error.fault)) {
        reason = error.text.empty() ? "cannot be used" : error.text;
        return false;
    }
    // The WAV reader's handle is closed before the decoder opens the same path.
    file.reset();
    CPcmSource source;
    std::string decodeReason;
    if (!source.Open(path, 0, channel, decodeReason)) {
        // A WAV the WAV reader took passes None, so libsndfile's reason alone is given.
        reason = BothReadersRefuse(size != 0 ? WavFault::None : error.fault, error.text, source.File().Recognised(),
                                   decodeReason);
        return false;
    }
    return ClipFromDecoded(source, fromSeconds, toSeconds, clip);
}
