#pragma once
// A sample recording decoded whole into memory as 16-bit mono PCM at the
// search's rate (see CPcmSource for the conversion), for the learner.
// Like the WAV sample opener it admits 1 to 10 seconds of audio, measured
// in the file's own frames; a damaged or unreadable file is refused.

#include <cstdint>
#include <string>
#include <vector>

#include "channel_choice.h"

struct DecodedSample {
    std::vector<unsigned char> bytes;  // little-endian 16-bit mono
    std::uint32_t rate = 0;            // of `bytes`
    std::uint32_t inputRate = 0;
    std::uint64_t inputFrames = 0;
    // Set whether or not the sample is refused: libsndfile knew the file,
    // so its reason alone says why (see CSoundFile::Recognised).
    bool recognised = false;
    bool damaged = false;  // refused: it ends before its header says (cut, damage)
};

// False with the reason in plain words.
bool DecodeSample(const std::string& path, std::uint32_t rate, const ChannelChoice& channel, DecodedSample& sample,
                  std::string& reason);
