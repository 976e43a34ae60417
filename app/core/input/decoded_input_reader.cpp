/*
 * Wraps a decoding source as a search input. Each NextBlock call pulls one block of mono 16-bit
 * frames from the source. Positions, block times and the end reason are turned back into the
 * input's own frames through InputFrameOf.
 */
#include "decoded_input_reader.h"

#include <algorithm>

#include "search_input.h"

// Every source-> call here runs before the move into m_source, because m_source is declared after
// the fields that read it. A negative or zero frame count leaves m_range 0. The block holds
// blockFrames mono 16-bit frames, at 2 bytes each.
CDecodedInputReader::CDecodedInputReader(std::unique_ptr<CPcmSource> source, std::size_t blockFrames)
    : m_feed(MonoFormat(source->OutputRate())), m_inputRate(source->InputRate()), m_channel(source->Channel()),
      m_range(source->InputFrames() > 0 ? std::uint64_t(source->InputFrames()) : 0), m_source(std::move(source)),
      m_block(blockFrames * 2) {}

const unsigned char* CDecodedInputReader::NextBlock(std::size_t& bytes) {
    // ReadBlock counts in frames, so the buffer's byte size is halved going in and the frames read
    // are doubled coming out; 0 frames gives null.
    bytes = m_source->ReadBlock(m_block.data(), m_block.size() / 2) * 2;
    return bytes ? m_block.data() : nullptr;
}

std::uint64_t CDecodedInputReader::InputFrameAt(std::uint64_t fedFrames) const {
    return InputFrameOf(fedFrames, m_inputRate, m_feed.nSamplesPerSec);
}

std::uint64_t CDecodedInputReader::ProgressPosition() const {
    const std::uint64_t at = InputFrameAt(m_source->OutputFrames());
    // Held to the declared frame count, so rounding never carries progress past its range. With no
    // count, the position stands as computed.
    return m_range ? std::min(at, m_range) : at;
}

std::uint32_t CDecodedInputReader::BlockEndSeconds() const {
    return std::uint32_t(InputFrameAt(m_source->OutputFrames()) / m_inputRate);
}

std::string CDecodedInputReader::EndReason() const {
    // The place is given as the frames the file yielded. At 44100 Hz, 88200 frames reads "reading
    // stopped at 00:00:02.000 (frame 88200): ".
    const std::uint64_t at = m_source->File().FramesRead();
    return "reading stopped at " + InputClock(at, m_inputRate) + " (frame " + std::to_string(at) +
           "): " + m_source->DamageReason();
}
