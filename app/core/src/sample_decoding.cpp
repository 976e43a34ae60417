/*
 * Either gives up with the WAV opener's own reason or falls back to decoding the whole sample with
 * DecodeSample, building a combined reason when decoding fails too.
 */
#include "sample_decoding.h"

#include "search_input.h"

bool DecodeSampleAfterWav(const std::string& path, std::uint32_t rate, const ChannelChoice& channel,
                          const WavOpenError& error, DecodedSample& decoded, std::string& reason) {
    if (IsFileFault(error.fault) || error.fault == WavFault::TooShort || error.fault == WavFault::TooLong) {
        reason = error.text;
        return false;
    }
    std::string decodeReason;
    if (!DecodeSample(path, rate, channel, decoded, decodeReason)) {
        // As for an input: the WAV reader's words first, then libsndfile's.
        reason = error.fault == WavFault::None ? decodeReason : error.text + "; libsndfile: " + decodeReason;
        return false;
    }
    return true;
}
