#pragma once
// Opening the input recording of a search by one of two roads, each a
// reader class behind IInputReader (input_reader.h):
//  - a 44.1 kHz 16-bit PCM WAV listened to on channel 0 (and no
//    InputOptions::alwaysDecode) takes the WAV road (wav_input_reader.h);
//  - anything else libsndfile or libmpg123 reads (or such a WAV the WAV
//    reader refuses, e.g. one longer than two hours) takes the decoded road
//    (decoded_input_reader.h).
// Either way a block holds 8192 frames of what the detector is fed.

#include <cstdint>
#include <memory>
#include <string>

#include "channel_choice.h"
#include "input_reader.h"
#include "wav_open.h"
#include "wave_format.h"

// Faults of the file itself (missing, a directory, empty), not of its
// contents: no decoder will do better, so the WAV reader's words stand.
bool IsFileFault(WavFault fault);
// Why neither reader takes a file. When libsndfile knew the file
// (`recognised`) or the WAV reader took it (another channel was asked for),
// libsndfile's reason alone stands: the WAV reader's rules ("expected
// 44100 Hz") are not what refused it. Otherwise the WAV reader's words come
// first (it knows RIFF chunks best), then libsndfile's.
std::string BothReadersRefuse(WavFault fault, const std::string& wavReason, bool recognised,
                              const std::string& decodeReason);
// 16-bit mono integer PCM at `rate`: what a decoded recording is fed as.
tWAVEFORMATEX MonoFormat(std::uint32_t rate);
// `frames` at `rate` as "00:01:23.456", hours past 24 as they are.
std::string InputClock(std::uint64_t frames, std::uint32_t rate);

struct InputOptions {
    ChannelChoice channel;
    std::uint32_t decodedRate = 44100;
    // Decode even a 44.1 kHz WAV heard on channel 0 (fed at decodedRate).
    bool alwaysDecode = false;
    // Longest input accepted in seconds; 0 for any length.
    std::uint64_t maxSeconds = 0;
    // Words added to a too-long refusal ("the dialog's limit").
    std::string maxSecondsNote;
};

// The input's reader, or null with the reason in plain words. Both roads
// refuse an input shorter than one second, and one longer than maxSeconds
// (when set).
std::unique_ptr<IInputReader> OpenSearchInput(const std::string& path, const InputOptions& options,
                                              std::string& reason);
