/*
 * Decodes a sample in blocks of 8192 output frames and refuses it when damaged or when it does not
 * hold 1 to 10 seconds of the file's own frames.
 */
#include "decoded_sample.h"

#include "pcm_source.h"

namespace {

constexpr std::uint64_t kLeastSeconds = 1;
constexpr std::uint64_t kMostSeconds = 10;
constexpr std::size_t kBlockFrames = 8192;

// Truncates the text to six characters, so 12.5 seconds reads "12.500 s".
std::string Seconds(std::uint64_t frames, std::uint32_t rate) {
    return std::to_string(double(frames) / rate).substr(0, 6) + " s";
}

}  // namespace

bool DecodeSample(const std::string& path, std::uint32_t rate, const ChannelChoice& channel, DecodedSample& sample,
                  std::string& reason) {
    CPcmSource source;
    const bool opened = source.Open(path, rate, channel, reason);
    sample.recognised = source.File().Recognised();
    sample.damaged = false;
    if (!opened) return false;
    const std::uint32_t inRate = source.InputRate();
    // In input frames, e.g. 441000 for a 44100 Hz file.
    const std::uint64_t most = kMostSeconds * inRate;
    // Refused before decoding when the file says it is too long.
    if (source.InputFrames() > std::int64_t(most)) {
        reason = "longer than 10 seconds (" + Seconds(std::uint64_t(source.InputFrames()), inRate) + ")";
        return false;
    }
    // At most a block past the ten seconds, whatever the file claims.
    const std::uint64_t cap = (kMostSeconds * rate + kBlockFrames) * 2;
    sample.bytes.clear();
    for (;;) {
        const std::size_t at = sample.bytes.size();
        if (at >= cap) break;
        sample.bytes.resize(at + kBlockFrames * 2);
        const std::size_t frames = source.ReadBlock(sample.bytes.data() + at, kBlockFrames);
        // Trims the block to the frames actually written; a zero read leaves the bytes as they
        // were.
        sample.bytes.resize(at + frames * 2);
        if (frames == 0) break;
    }
    // Damage is checked first, so a cut file is refused as damaged rather than as too short.
    if (source.Damaged()) {
        sample.damaged = true;
        reason = "damaged: " + source.DamageReason();
        return false;
    }
    const std::uint64_t inputFrames = source.File().FramesRead();
    if (inputFrames > most) {
        reason = "longer than 10 seconds";
        return false;
    }
    if (inputFrames < kLeastSeconds * inRate) {
        reason = "shorter than one second (" + Seconds(inputFrames, inRate) + ")";
        return false;
    }
    sample.rate = rate;
    sample.inputRate = inRate;
    sample.inputFrames = inputFrames;
    return true;
}
