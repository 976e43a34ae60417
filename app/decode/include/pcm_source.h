#pragma once
// CPcmSource: a recording decoded (CSoundFile), reduced to one channel,
// converted to `outRate` (CResampler) and handed out as blocks of 16-bit
// little-endian mono PCM bytes, ready for the detectors.
//
// Channel: the chosen channel's samples, or for `mix` the mean of all
// channels (sum times 1/channels, in float); a mono file gives its one
// channel whatever the choice. 16-bit: v * 32768 rounded to
// nearest (ties to even) and clipped to -32768..32767; a 16-bit input at
// outRate so comes out bit for bit as it went in.
//
// Decoding ahead (Open's `decodeAhead`): decoding alone runs on a thread of
// its own, straight into a ring of a few chunks, so that the channel
// reduction, rate conversion and everything after them (on the caller's
// thread) overlap it and the decoding thread does no more than decoding
// does; the blocks are the same bytes either way.
//
// Positions: output frame k stands for input frame k * inRate / outRate
// (InputFrameAt, rounded to nearest); progress and result times are given
// in input frames at the input's own rate.
//
//   CPcmSource source;
//   if (!source.Open(path, 44100, ChannelChoice::Index(0), reason)) fail(reason);
//   std::vector<unsigned char> block(8192 * 2);
//   while (std::size_t frames = source.ReadBlock(block.data(), 8192)) feed(block, frames * 2);
//   if (source.Damaged()) warn(source.DamageReason(), source.InputFrameAt(source.OutputFrames()));

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel_choice.h"
#include "read_ahead.h"
#include "resampler.h"
#include "sound_file.h"

// Output frame `outputFrame` at `outRate` as an input frame at `inRate`,
// rounded to nearest; 0 when outRate is 0.
inline std::uint64_t InputFrameOf(std::uint64_t outputFrame, std::uint32_t inRate, std::uint32_t outRate) {
    return outRate == 0 ? 0 : (outputFrame * inRate + outRate / 2) / outRate;
}

struct DecodedChunk {
    std::vector<float> samples;  // interleaved frames as decoded, every channel
    std::size_t frames = 0;      // in use
};

class CPcmSource {
public:
    CPcmSource();
    ~CPcmSource();  // stops the decoding thread
    CPcmSource(const CPcmSource&) = delete;
    CPcmSource& operator=(const CPcmSource&) = delete;

    // outRate 0: the input's own rate (samples pass through unconverted).
    bool Open(const std::string& path, std::uint32_t outRate, const ChannelChoice& channel, std::string& reason,
              bool decodeAhead = false);
    // Before the first ReadBlock and without decodeAhead: the blocks begin
    // `frames` input frames in (a stretch to listen to); the frames moved,
    // fewer at the end. Positions then count from there.
    std::uint64_t SkipInput(std::uint64_t frames) { return m_ahead ? 0 : m_file.Skip(frames); }

    const CSoundFile& File() const { return m_file; }
    std::uint32_t InputRate() const { return m_file.Rate(); }
    std::uint32_t OutputRate() const { return m_outRate; }
    // The channel heard: as asked, but always index 0 for a mono file.
    const ChannelChoice& Channel() const { return m_channel; }
    // The file's own frame count, or -1 when it does not say.
    std::int64_t InputFrames() const { return m_file.Frames(); }

    // Writes up to maxFrames frames (2 bytes each) into `out`; fewer only
    // at the end. 0 once the audio (or the readable part of it) is used up.
    std::size_t ReadBlock(unsigned char* out, std::size_t maxFrames);

    std::uint64_t OutputFrames() const { return m_outFrames; }  // handed out so far
    std::uint64_t InputFrameAt(std::uint64_t outputFrame) const;

    // After ReadBlock returned 0 (see CSoundFile); so is File() read while
    // decoding ahead.
    bool Damaged() const { return m_file.Damaged(); }
    std::string DamageReason() const { return m_file.DamageReason(); }

private:
    // Decodes and converts until `wanted` samples are pending (never more)
    // or the input is drained.
    void Fill(std::size_t wanted);
    // Decodes the next chunk into `chunk`; false at the end of the audio.
    bool Decode(DecodedChunk& chunk);
    // The chosen channel of the next decoded chunk (decoded here or taken
    // from the decoding thread) into m_mono; false at the end.
    bool NextChunk();

    CSoundFile m_file;
    CResampler m_resampler;
    ChannelChoice m_channel;
    std::uint32_t m_outRate = 0;
    std::size_t m_chunkFrames = 0;
    DecodedChunk m_chunk;  // decoded here, without a decoding thread
    std::unique_ptr<CReadAhead<DecodedChunk>> m_ahead;
    std::vector<float> m_monoStore;  // the chosen channel of a chunk with several
    const float* m_mono = nullptr;   // the chunk's channel being resampled (m_monoStore or a mono chunk's samples)
    std::size_t m_monoFrames = 0;
    std::size_t m_monoBegin = 0;   // its first sample not yet resampled
    std::vector<float> m_pending;  // the block being converted
    std::size_t m_pendingCount = 0;
    bool m_inputEnded = false;
    bool m_drained = false;
    std::uint64_t m_outFrames = 0;
};
