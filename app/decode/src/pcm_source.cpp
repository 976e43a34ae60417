#include "pcm_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Decoded frames per read: about 64 KiB of floats whatever the channel count.
constexpr std::size_t kChunkSamples = 16384;

// Full scale float to 16 bits: scaled by 32768, clipped, rounded to nearest
// (ties to even); NaN reads as 0. Branch-free selects.
inline std::int16_t ToPcm16(float v) {
    float s = v * 32768.0f;
    s = (s == s) ? s : 0.0f;
    s = s > -32768.0f ? s : -32768.0f;
    s = s < 32767.0f ? s : 32767.0f;
    return static_cast<std::int16_t>(std::lrintf(s));
}

}  // namespace

bool CPcmSource::Open(const std::string& path, std::uint32_t outRate, const ChannelChoice& channel,
                      std::string& reason) {
    if (!m_file.Open(path, reason)) return false;
    // A mono recording is heard as it is, whatever channel was chosen.
    const bool mono = m_file.Channels() == 1;
    if (!mono && !channel.mix && (channel.index < 0 || channel.index >= m_file.Channels())) {
        reason = "has " + std::to_string(m_file.Channels()) + " channel" + (m_file.Channels() == 1 ? "" : "s") +
                 ", no channel " + std::to_string(channel.index);
        return false;
    }
    if (!m_resampler.Init(m_file.Rate(), outRate, reason)) return false;
    m_channel = mono ? ChannelChoice::Index(0) : channel;
    m_outRate = outRate;
    m_chunkFrames = std::max<std::size_t>(256, kChunkSamples / std::size_t(m_file.Channels()));
    m_interleaved.assign(m_chunkFrames * std::size_t(m_file.Channels()), 0.0f);
    m_mono.assign(m_chunkFrames, 0.0f);
    m_monoBegin = m_monoEnd = 0;
    m_pending.clear();
    m_pendingCount = 0;
    m_inputEnded = m_drained = false;
    m_outFrames = 0;
    return true;
}

void CPcmSource::ReduceChannels(std::size_t frames) {
    const std::size_t channels = std::size_t(m_file.Channels());
    const float* in = m_interleaved.data();
    float* out = m_mono.data();
    if (m_channel.mix) {
        const float scale = 1.0f / float(channels);
        for (std::size_t f = 0; f < frames; ++f) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c) sum += in[f * channels + c];
            out[f] = sum * scale;
        }
    } else {
        const std::size_t index = std::size_t(m_channel.index);
        for (std::size_t f = 0; f < frames; ++f) out[f] = in[f * channels + index];
    }
}

void CPcmSource::Fill(std::size_t wanted) {
    while (m_pendingCount < wanted && !m_drained) {
        if (m_monoBegin == m_monoEnd && !m_inputEnded) {
            const std::size_t got = m_file.ReadFrames(m_interleaved.data(), m_chunkFrames);
            if (got == 0) {
                m_inputEnded = true;
            } else {
                ReduceChannels(got);
                m_monoBegin = 0;
                m_monoEnd = got;
            }
        }
        float* out = m_pending.data() + m_pendingCount;
        const std::size_t space = m_pending.size() - m_pendingCount;
        if (m_monoBegin < m_monoEnd) {
            std::size_t consumed = 0;
            const std::size_t made =
                m_resampler.Process(m_mono.data() + m_monoBegin, m_monoEnd - m_monoBegin, consumed, out, space);
            if (made == 0 && consumed == 0) m_drained = true;  // the converter failed: nothing more comes
            m_monoBegin += consumed;
            m_pendingCount += made;
        } else if (m_inputEnded) {
            const std::size_t made = m_resampler.Flush(out, space);
            if (made == 0) m_drained = true;
            m_pendingCount += made;
        }
    }
}

std::size_t CPcmSource::ReadBlock(unsigned char* out, std::size_t maxFrames) {
    if (m_outRate == 0 || maxFrames == 0) return 0;
    // Room for a block and one converted chunk beyond it; grows only when a
    // caller first asks for larger blocks.
    const std::size_t capacity =
        maxFrames + std::size_t(double(m_chunkFrames) * m_outRate / m_file.Rate()) + 64;
    if (m_pending.size() < capacity) m_pending.resize(capacity);
    Fill(maxFrames);
    const std::size_t frames = std::min(m_pendingCount, maxFrames);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<std::uint16_t>(ToPcm16(m_pending[i]));
        out[2 * i] = static_cast<unsigned char>(v & 0xFF);
        out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    m_pendingCount -= frames;
    std::memmove(m_pending.data(), m_pending.data() + frames, m_pendingCount * sizeof(float));
    m_outFrames += frames;
    return frames;
}

std::uint64_t CPcmSource::InputFrameAt(std::uint64_t outputFrame) const {
    if (m_outRate == 0) return 0;
    return (outputFrame * m_file.Rate() + m_outRate / 2) / m_outRate;
}
