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
#include <string>
#include <vector>

#include "channel_choice.h"
#include "resampler.h"
#include "sound_file.h"

class CPcmSource {
public:
    bool Open(const std::string& path, std::uint32_t outRate, const ChannelChoice& channel,
              std::string& reason);

    const CSoundFile& File() const { return m_file; }
    std::uint32_t InputRate() const { return m_file.Rate(); }
    std::uint32_t OutputRate() const { return m_outRate; }
    // The file's own frame count, or -1 when it does not say.
    std::int64_t InputFrames() const { return m_file.Frames(); }

    // Writes up to maxFrames frames (2 bytes each) into `out`; fewer only
    // at the end. 0 once the audio (or the readable part of it) is used up.
    std::size_t ReadBlock(unsigned char* out, std::size_t maxFrames);

    std::uint64_t OutputFrames() const { return m_outFrames; }  // handed out so far
    std::uint64_t InputFrameAt(std::uint64_t outputFrame) const;

    // After ReadBlock returned 0 (see CSoundFile).
    bool Damaged() const { return m_file.Damaged(); }
    std::string DamageReason() const { return m_file.DamageReason(); }

private:
    // Decodes and converts until `wanted` samples are pending or the input
    // is drained; false when nothing more will come.
    void Fill(std::size_t wanted);
    void ReduceChannels(std::size_t frames);

    CSoundFile m_file;
    CResampler m_resampler;
    ChannelChoice m_channel;
    std::uint32_t m_outRate = 0;
    std::size_t m_chunkFrames = 0;
    std::vector<float> m_interleaved;  // one chunk as decoded
    std::vector<float> m_mono;         // the chosen channel of that chunk
    std::size_t m_monoBegin = 0, m_monoEnd = 0;  // not yet resampled
    std::vector<float> m_pending;      // converted, not yet handed out
    std::size_t m_pendingCount = 0;
    bool m_inputEnded = false;
    bool m_drained = false;
    std::uint64_t m_outFrames = 0;
};
