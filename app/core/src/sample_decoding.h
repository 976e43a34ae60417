#pragma once
// The second road for a sample: what the WAV sample opener did not take
// (another format, rate or width), or any sample heard on another channel
// than 0, is decoded whole into memory (decoded_sample.h) as 16-bit mono at
// the learner's rate. Both matchers' learners take it this way.

#include <cstdint>
#include <string>

#include "channel_choice.h"
#include "decoded_sample.h"
#include "wav_open.h"

// Decodes `path` after the WAV opener refused it with `error` (or was not
// asked: another channel). False with the reason in plain words: the WAV opener's own for
// faults of the file itself and for a WAV it read wholly and found too
// short or too long (decoding would only say so again), else the WAV
// opener's words followed by libsndfile's.
bool DecodeSampleAfterWav(const std::string& path, std::uint32_t rate, const ChannelChoice& channel,
                          const WavOpenError& error, DecodedSample& decoded, std::string& reason);
