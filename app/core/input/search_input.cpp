#include "search_input.h"

#include "decoded_input_reader.h"
#include "input_data.h"
#include "result_line.h"
#include "wav_input_reader.h"

namespace {

constexpr std::size_t kBlockFrames = 8192;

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

std::string InputClock(std::uint64_t frames, std::uint32_t rate) {
    const std::uint64_t ms = rate ? frames * 1000 / rate : 0;
    return FormatResultTime(ms / 1000, TimeStyle::Milliseconds, unsigned(ms % 1000));
}

std::unique_ptr<IInputReader> OpenSearchInput(const std::string& path, const InputOptions& options,
                                              std::string& reason) {
    CInputData wav;
    std::string wavReason;
    WavFault fault = WavFault::None;
    if (wav.Open(path, wavReason, &fault)) {
        if (!options.channel.mix && options.channel.index == 0 && !options.alwaysDecode) {
            auto reader = std::make_unique<CWavInputReader>();
            if (!reader->Start(std::move(wav), reason)) return nullptr;
            return reader;
        }
        // Another channel, or decoding asked for: decoded like any other file.
    } else if (IsFileFault(fault) || fault == WavFault::TooShort) {
        // The file itself, or a WAV the reader knows wholly and found too
        // short: decoding it would only say so again.
        reason = wavReason;
        return nullptr;
    }

    auto source = std::make_unique<CPcmSource>();
    std::string decodeReason;
    // Decoding gets a thread of its own: on a compressed input it alone can
    // take longer than everything after it, which the search's thread and
    // the matcher's share on the other core.
    if (!source->Open(path, options.decodedRate, options.channel, decodeReason, true)) {
        reason = BothReadersRefuse(fault, wavReason, source->File().Recognised(), decodeReason);
        return nullptr;
    }
    const std::int64_t frames = source->InputFrames();
    // As on the WAV road, at least one second: no sample fits in less.
    if (frames > 0 && std::uint64_t(frames) < source->InputRate()) {
        reason = "shorter than one second (" + InputClock(std::uint64_t(frames), source->InputRate()) + ")";
        return nullptr;
    }
    if (options.maxSeconds != 0 && frames > 0 && std::uint64_t(frames) > options.maxSeconds * source->InputRate()) {
        reason = "longer than " + std::to_string(options.maxSeconds / 3600) + " hours (" +
                 InputClock(std::uint64_t(frames), source->InputRate()) + ")" + options.maxSecondsNote;
        return nullptr;
    }
    return std::make_unique<CDecodedInputReader>(std::move(source), kBlockFrames);
}
