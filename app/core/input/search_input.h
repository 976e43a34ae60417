#pragma once
// The input recording of a search, by one of two roads:
//  - a 44.1 kHz 16-bit PCM WAV listened to on channel 0 (and no
//    InputOptions::alwaysDecode) is read by the WAV
//    reader (CInputData) exactly as it always was: its own format record
//    goes to the detector, progress counts data bytes, block times are
//    file offsets over the byte rate;
//  - anything else libsndfile reads (or such a WAV the WAV reader refuses,
//    e.g. one longer than two hours) is decoded, reduced to the chosen
//    channel and converted to `decodedRate` on a second thread, a few
//    blocks ahead (CPrefetchReader). Progress and times then count the
//    input's own frames at its own rate.
// Either way a block holds 8192 frames of what the detector is fed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "channel_choice.h"
#include "input_data.h"
#include "wave_format.h"

class CPrefetchReader;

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

class CSearchInput {
public:
    CSearchInput();
    ~CSearchInput();  // stops the read-ahead thread
    CSearchInput(const CSearchInput&) = delete;
    CSearchInput& operator=(const CSearchInput&) = delete;

    // False with the reason in plain words. Both roads refuse an input
    // shorter than one second, and one longer than maxSeconds (when set).
    bool Open(const std::string& path, const InputOptions& options, std::string& reason);

    bool Decoded() const { return m_reader != nullptr; }
    // What the detector is fed: the WAV's record, or mono 16-bit at decodedRate.
    const tWAVEFORMATEX& FeedFormat() const { return m_feed; }
    std::uint32_t Rate() const { return m_rate; }  // the input's own frames per second
    // The input's channel heard, 1-based as result tables number them; 1 for a mix.
    int HeardChannel() const;

    // Progress runs over 0..ProgressRange() in units of which
    // ProgressPerSecond() make one second of sound.
    std::uint64_t ProgressRange() const { return m_range; }
    std::uint32_t ProgressPerSecond() const;

    // The next block to feed (8192 frames at most); null at the end.
    const unsigned char* NextBlock(std::size_t& bytes);
    std::uint64_t ProgressPosition() const;  // after the last block
    std::uint32_t BlockEndSeconds() const;   // whole seconds at the last block's end
    // Frames fed to the detector so far (at FeedFormat's rate).
    std::uint64_t FedFrames() const;
    // Input frames at the moment the detector had been fed `fedFrames`.
    std::uint64_t InputFrameAt(std::uint64_t fedFrames) const;

    // After NextBlock returned null: true when the input was not read to
    // its end (a cut or damaged file), with the reason and the place.
    bool EndedEarly() const;
    // Of those, decoding stopped before the end the file declares: the
    // file held sound that was not searched.
    bool Incomplete() const;
    std::string EndReason() const;

private:
    CInputData m_wav;
    std::unique_ptr<CPrefetchReader> m_reader;
    std::unique_ptr<unsigned char[]> m_block;  // the WAV road's buffer
    tWAVEFORMATEX m_feed{};
    std::uint32_t m_rate = 0;
    std::uint64_t m_range = 0;
    std::uint64_t m_fedFrames = 0;  // decoded road: output frames handed out
};
