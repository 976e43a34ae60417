#include "pcm_source.h"

#include <algorithm>

namespace {

// Decoded frames per read: about 64 KiB of floats whatever the channel count.
constexpr std::size_t kChunkSamples = 16384;

// Decoded chunks the decoding thread may run ahead (1 MiB). The ring wakes
// either side once per half of it rather than per chunk; half holds 1.4 s
// of 48 kHz stereo, about 1.5 ms of a FLAC's decoding.
constexpr std::size_t kChunksAhead = 16;

// Full scale float to 16 bits: scaled by 32768, clipped, rounded to nearest
// (ties to even); NaN reads as 0. Rounded by adding and taking away
// 1.5 * 2^23: in [2^23, 2^24) a float's step is 1, so the sum is rounded
// in the default mode, nearest with ties to even, as lrintf would, without
// a call per sample.
inline std::int16_t ToPcm16(float v) {
    constexpr float kRound = 12582912.0f;
    float s = v * 32768.0f;
    s = (s == s) ? s : 0.0f;
    s = std::max(s, -32768.0f);
    s = std::min(s, 32767.0f);
    return static_cast<std::int16_t>((s + kRound) - kRound);
}

// Little-endian 16-bit bytes of `count` samples. Element by element, so
// vectorised (see CMakeLists.txt) it gives the same bytes.
void ToPcm16Bytes(const float* __restrict in, std::size_t count, unsigned char* __restrict out) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(ToPcm16(in[i]));
        out[2 * i] = static_cast<unsigned char>(v & 0xFF);
        out[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
}

}  // namespace

CPcmSource::CPcmSource() = default;
CPcmSource::~CPcmSource() = default;

bool CPcmSource::Open(const std::string& path, std::uint32_t outRate, const ChannelChoice& channel, std::string& reason,
                      bool decodeAhead) {
    m_ahead.reset();
    if (!m_file.Open(path, reason)) return false;
    // A mono recording is heard as it is, whatever channel was chosen.
    const bool mono = m_file.Channels() == 1;
    if (!mono && !channel.mix && (channel.index < 0 || channel.index >= m_file.Channels())) {
        reason = "has " + std::to_string(m_file.Channels()) + " channel" + (m_file.Channels() == 1 ? "" : "s") +
                 ", no channel " + std::to_string(channel.index);
        return false;
    }
    if (outRate == 0) outRate = m_file.Rate();
    if (!m_resampler.Init(m_file.Rate(), outRate, reason)) return false;
    m_channel = mono ? ChannelChoice::Index(0) : channel;
    m_outRate = outRate;
    m_chunkFrames = std::max<std::size_t>(256, kChunkSamples / std::size_t(m_file.Channels()));
    m_monoStore.assign(mono ? 0 : m_chunkFrames, 0.0f);
    DecodedChunk empty;
    empty.samples.assign(m_chunkFrames * std::size_t(m_file.Channels()), 0.0f);
    m_mono = nullptr;
    m_monoFrames = m_monoBegin = 0;
    m_pending.clear();
    m_pendingCount = 0;
    m_inputEnded = m_drained = false;
    m_outFrames = 0;
    if (decodeAhead)
        m_ahead = std::make_unique<CReadAhead<DecodedChunk>>(std::vector<DecodedChunk>(kChunksAhead, empty),
                                                             [this](DecodedChunk& chunk) { return Decode(chunk); });
    else
        m_chunk = std::move(empty);
    return true;
}

bool CPcmSource::Decode(DecodedChunk& chunk) {
    chunk.frames = m_file.ReadFrames(chunk.samples.data(), m_chunkFrames);
    return chunk.frames != 0;
}

bool CPcmSource::NextChunk() {
    const DecodedChunk* chunk = m_ahead ? m_ahead->Next() : (Decode(m_chunk) ? &m_chunk : nullptr);
    if (chunk == nullptr) return false;
    const std::size_t frames = chunk->frames;
    const std::size_t channels = std::size_t(m_file.Channels());
    const float* in = chunk->samples.data();
    m_monoFrames = frames;
    m_monoBegin = 0;
    if (channels == 1) {
        m_mono = in;  // held until the next chunk is taken
        return true;
    }
    float* out = m_monoStore.data();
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
    m_mono = out;
    return true;
}

void CPcmSource::Fill(std::size_t wanted) {
    while (m_pendingCount < wanted && !m_drained) {
        if (m_monoBegin == m_monoFrames && !m_inputEnded) m_inputEnded = !NextChunk();
        // Converted no further than the block: nothing is left over to move.
        float* out = m_pending.data() + m_pendingCount;
        const std::size_t space = wanted - m_pendingCount;
        if (m_monoBegin < m_monoFrames) {
            std::size_t consumed = 0;
            const std::size_t made =
                m_resampler.Process(m_mono + m_monoBegin, m_monoFrames - m_monoBegin, consumed, out, space);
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
    // Grows only when a caller first asks for larger blocks.
    if (m_pending.size() < maxFrames) m_pending.resize(maxFrames);
    Fill(maxFrames);
    const std::size_t frames = m_pendingCount;
    ToPcm16Bytes(m_pending.data(), frames, out);
    m_pendingCount = 0;
    m_outFrames += frames;
    return frames;
}

std::uint64_t CPcmSource::InputFrameAt(std::uint64_t outputFrame) const {
    return InputFrameOf(outputFrame, m_file.Rate(), m_outRate);
}
