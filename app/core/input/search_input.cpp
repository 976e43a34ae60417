#include "search_input.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "prefetch_reader.h"
#include "result_line.h"
#include "wav_open.h"

namespace {

constexpr std::size_t kBlockFrames = 8192;

// "00:01:23.456", hours past 24 as they are.
std::string Clock(std::uint64_t frames, std::uint32_t rate) {
    const std::uint64_t ms = rate ? frames * 1000 / rate : 0;
    return FormatResultTime(ms / 1000, TimeStyle::Milliseconds, unsigned(ms % 1000));
}

}  // namespace

bool IsFileFault(WavFault fault) {
    return fault == WavFault::EmptyPath || fault == WavFault::CannotOpen || fault == WavFault::IsDirectory ||
           fault == WavFault::NotRegularFile || fault == WavFault::EmptyFile;
}

std::string BothReadersRefuse(WavFault fault, const std::string& wavReason, bool recognised,
                              const std::string& decodeReason) {
    if (fault == WavFault::None || recognised) return decodeReason;
    return wavReason + "; libsndfile: " + decodeReason;
}

tWAVEFORMATEX MonoFormat(std::uint32_t rate) {
    tWAVEFORMATEX format{};
    format.wFormatTag = 1;
    format.nChannels = 1;
    format.nSamplesPerSec = rate;
    format.nAvgBytesPerSec = rate * 2;
    format.nBlockAlign = 2;
    format.wBitsPerSample = 16;
    return format;
}

CSearchInput::CSearchInput() = default;
CSearchInput::~CSearchInput() = default;

bool CSearchInput::Open(const std::string& path, const InputOptions& options, std::string& reason) {
    std::string wavReason;
    WavFault fault = WavFault::None;
    if (m_wav.Open(path, wavReason, &fault)) {
        if (!options.channel.mix && options.channel.index == 0 && !options.alwaysDecode) {
            // Left uninitialised: a lying header can ask for a huge block that
            // the file never fills, and untouched pages cost nothing.
            m_block.reset(new (std::nothrow) unsigned char[m_wav.BlockBytes()]);
            if (!m_block) {
                reason = "out of memory";
                return false;
            }
            m_feed = m_wav.Format();
            m_rate = m_feed.nSamplesPerSec;
            m_range = m_wav.DataBytes();
            return true;
        }
        m_wav = CInputData();  // another channel, or decoding asked for: decoded like any other file
    } else if (IsFileFault(fault) || fault == WavFault::TooShort) {
        // The file itself, or a WAV the reader knows wholly and found too
        // short: decoding it would only say so again.
        reason = wavReason;
        return false;
    }

    auto source = std::make_unique<CPcmSource>();
    std::string decodeReason;
    // Decoding, rate conversion and matching each get a thread: on a
    // compressed input decoding alone can take longer than the matching.
    if (!source->Open(path, options.decodedRate, options.channel, decodeReason, true)) {
        reason = BothReadersRefuse(fault, wavReason, source->File().Recognised(), decodeReason);
        return false;
    }
    const std::int64_t frames = source->InputFrames();
    // As on the WAV road, at least one second: no sample fits in less.
    if (frames > 0 && std::uint64_t(frames) < source->InputRate()) {
        reason = "shorter than one second (" + Clock(std::uint64_t(frames), source->InputRate()) + ")";
        return false;
    }
    if (options.maxSeconds != 0 && frames > 0 && std::uint64_t(frames) > options.maxSeconds * source->InputRate()) {
        reason = "longer than " + std::to_string(options.maxSeconds / 3600) + " hours (" +
                 Clock(std::uint64_t(frames), source->InputRate()) + ")" + options.maxSecondsNote;
        return false;
    }
    m_feed = MonoFormat(options.decodedRate);
    m_rate = source->InputRate();
    m_range = frames > 0 ? std::uint64_t(frames) : 0;
    m_reader = std::make_unique<CPrefetchReader>(std::move(source), kBlockFrames);
    return true;
}

std::uint32_t CSearchInput::ProgressPerSecond() const { return m_reader ? m_rate : m_wav.BytesPerSecond(); }

const unsigned char* CSearchInput::NextBlock(std::size_t& bytes) {
    bytes = 0;
    if (!m_reader) {
        if (!m_block) return nullptr;
        bytes = m_wav.ReadBlock(m_block.get());
        return bytes ? m_block.get() : nullptr;
    }
    const PcmBlock* block = m_reader->Next();
    if (!block) return nullptr;
    m_fedFrames = block->outputFramesEnd;
    bytes = block->frames * 2;
    return block->bytes.data();
}

std::uint64_t CSearchInput::ProgressPosition() const {
    if (!m_reader) return m_wav.Consumed();
    const std::uint64_t at = InputFrameAt(m_fedFrames);
    return m_range ? std::min(at, m_range) : at;
}

std::uint32_t CSearchInput::BlockEndSeconds() const {
    if (!m_reader) return std::uint32_t(m_wav.TimeOffset() / m_wav.BytesPerSecond());
    return std::uint32_t(InputFrameAt(m_fedFrames) / m_rate);
}

std::uint64_t CSearchInput::FedFrames() const { return m_reader ? m_fedFrames : m_wav.Consumed() / m_feed.nBlockAlign; }

std::uint64_t CSearchInput::InputFrameAt(std::uint64_t fedFrames) const {
    return m_reader ? m_reader->Source().InputFrameAt(fedFrames) : fedFrames;
}

bool CSearchInput::EndedEarly() const { return m_reader ? m_reader->Source().Damaged() : m_wav.EndedEarly(); }

int CSearchInput::HeardChannel() const {
    if (!m_reader) return 1;  // the exact road hears channel 0
    const ChannelChoice& channel = m_reader->Source().Channel();
    return channel.mix ? 1 : channel.index + 1;
}

bool CSearchInput::Incomplete() const { return m_reader ? m_reader->Source().Damaged() : m_wav.Cut(); }

std::string CSearchInput::EndReason() const {
    if (!m_reader) return "the file ends before its data chunk does";
    const CPcmSource& source = m_reader->Source();
    const std::uint64_t at = source.File().FramesRead();
    return "reading stopped at " + Clock(at, m_rate) + " (frame " + std::to_string(at) + "): " + source.DamageReason();
}
