#pragma once
// IInputReader: an input recording handed to a search as blocks of what
// its detector is fed, with the positions and the end told in the input's
// own terms. Two roads implement it (search_input.h opens the right one):
// CWavInputReader, the exact WAV road, and CDecodedInputReader, the decoded
// road. A block holds 8192 frames of the fed format at most.
//
//   std::unique_ptr<IInputReader> input = OpenSearchInput(path, options, reason);
//   std::size_t bytes = 0;
//   while (const unsigned char* block = input->NextBlock(bytes)) feed(block, bytes);
//   if (input->EndedEarly()) warn(input->EndReason());

#include <cstddef>
#include <cstdint>
#include <string>

#include "wave_format.h"

class IInputReader {
public:
    virtual ~IInputReader() = default;

    // True on the decoded road.
    virtual bool Decoded() const = 0;
    // What the detector is fed: the WAV's own record, or mono 16-bit at the
    // rate asked for.
    virtual const tWAVEFORMATEX& FeedFormat() const = 0;
    // The input's own frames per second.
    virtual std::uint32_t Rate() const = 0;
    // The input's channel heard, 1-based as result tables number them; 1 for a mix.
    virtual int HeardChannel() const = 0;

    // Progress runs over 0..ProgressRange() in units of which
    // ProgressPerSecond() make one second of sound: data bytes on the WAV
    // road, the input's own frames on the decoded road.
    virtual std::uint64_t ProgressRange() const = 0;
    virtual std::uint32_t ProgressPerSecond() const = 0;

    // The next block to feed, valid until the next call; null at the end.
    virtual const unsigned char* NextBlock(std::size_t& bytes) = 0;
    virtual std::uint64_t ProgressPosition() const = 0;  // after the last block
    virtual std::uint32_t BlockEndSeconds() const = 0;   // whole seconds at the last block's end
    // Frames fed to the detector so far (at FeedFormat's rate).
    virtual std::uint64_t FedFrames() const = 0;
    // Input frames at the moment the detector had been fed `fedFrames`.
    virtual std::uint64_t InputFrameAt(std::uint64_t fedFrames) const = 0;

    // After NextBlock returned null: true when the input was not read to
    // its end (a cut or damaged file), with the reason and the place.
    virtual bool EndedEarly() const = 0;
    // Of those, the file held sound that was not searched (it declares more
    // than could be read).
    virtual bool Incomplete() const = 0;
    virtual std::string EndReason() const = 0;
};
