#include "decoded_input_reader.h"

#include <algorithm>

#include "search_input.h"

CDecodedInputReader::CDecodedInputReader(std::unique_ptr<CPcmSource> source, std::size_t blockFrames)
    : m_feed(MonoFormat(source->OutputRate())), m_inputRate(source->InputRate()), m_channel(source->Channel()),
      m_range(source->InputFrames() > 0 ? std::uint64_t(source->InputFrames()) : 0),
      m_reader(std::move(source), blockFrames) {}

const unsigned char* CDecodedInputReader::NextBlock(std::size_t& bytes) {
    bytes = 0;
    const PcmBlock* block = m_reader.Next();
    if (!block) return nullptr;
    m_fedFrames = block->outputFramesEnd;
    bytes = block->frames * 2;
    return block->bytes.data();
}

std::uint64_t CDecodedInputReader::InputFrameAt(std::uint64_t fedFrames) const {
    return InputFrameOf(fedFrames, m_inputRate, m_feed.nSamplesPerSec);
}

std::uint64_t CDecodedInputReader::ProgressPosition() const {
    const std::uint64_t at = InputFrameAt(m_fedFrames);
    return m_range ? std::min(at, m_range) : at;
}

std::uint32_t CDecodedInputReader::BlockEndSeconds() const {
    return std::uint32_t(InputFrameAt(m_fedFrames) / m_inputRate);
}

std::string CDecodedInputReader::EndReason() const {
    const CPcmSource& source = m_reader.Source();
    const std::uint64_t at = source.File().FramesRead();
    return "reading stopped at " + InputClock(at, m_inputRate) + " (frame " + std::to_string(at) +
           "): " + source.DamageReason();
}
