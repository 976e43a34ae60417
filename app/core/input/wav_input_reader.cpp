#include "wav_input_reader.h"

#include <new>

bool CWavInputReader::Start(CInputData&& wav, std::string& reason) {
    m_wav = std::move(wav);
    // Left uninitialised: a lying header can ask for a huge block that the
    // file never fills, and untouched pages cost nothing.
    m_block.reset(new (std::nothrow) unsigned char[m_wav.BlockBytes()]);
    if (!m_block) {
        reason = "out of memory";
        return false;
    }
    return true;
}

const unsigned char* CWavInputReader::NextBlock(std::size_t& bytes) {
    bytes = m_block ? m_wav.ReadBlock(m_block.get()) : 0;
    return bytes ? m_block.get() : nullptr;
}

std::uint32_t CWavInputReader::BlockEndSeconds() const {
    return std::uint32_t(m_wav.TimeOffset() / m_wav.BytesPerSecond());
}
