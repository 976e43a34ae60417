#pragma once
// The decoded road: any recording libsndfile or libmpg123 reads, decoded
// on a thread of its own (the source decodes ahead), reduced to the chosen
// channel and converted to the fed rate on the caller's thread as each
// block is asked for. Progress, block times and find positions count the
// input's own frames at its own rate: fed frame k stands for input frame
// k * inputRate / fedRate, rounded to nearest.

#include <memory>
#include <vector>

#include "channel_choice.h"
#include "input_reader.h"
#include "pcm_source.h"

class CDecodedInputReader : public IInputReader {
public:
    // Takes an opened source (decoding ahead or not), `blockFrames` a block.
    CDecodedInputReader(std::unique_ptr<CPcmSource> source, std::size_t blockFrames);

    bool Decoded() const override { return true; }
    const tWAVEFORMATEX& FeedFormat() const override { return m_feed; }
    std::uint32_t Rate() const override { return m_inputRate; }
    int HeardChannel() const override { return m_channel.mix ? 1 : m_channel.index + 1; }
    std::uint64_t ProgressRange() const override { return m_range; }
    std::uint32_t ProgressPerSecond() const override { return m_inputRate; }
    const unsigned char* NextBlock(std::size_t& bytes) override;
    std::uint64_t ProgressPosition() const override;
    std::uint32_t BlockEndSeconds() const override;
    std::uint64_t FedFrames() const override { return m_source->OutputFrames(); }
    std::uint64_t InputFrameAt(std::uint64_t fedFrames) const override;
    bool EndedEarly() const override { return m_source->Damaged(); }
    bool Incomplete() const override { return m_source->Damaged(); }
    std::string EndReason() const override;

private:
    tWAVEFORMATEX m_feed{};
    std::uint32_t m_inputRate = 0;
    ChannelChoice m_channel;
    std::uint64_t m_range = 0;  // the file's own frame count, 0 when it does not say
    std::unique_ptr<CPcmSource> m_source;
    std::vector<unsigned char> m_block;  // the block handed out last
};
