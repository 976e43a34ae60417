/*
 * Reads the data chunk of a 44100 Hz 16-bit WAV in blocks of whole frames. Open must succeed
 * before ReadBlock, which counts the bytes handed out against the chunk's whole-frame length.
 */
#include "input_data.h"

#include <algorithm>

#include "wav_open.h"

bool CInputData::Open(const std::string& path, std::string& reason, WavFault* fault) {
    tWAVEFORMATEX format{};
    // The rate and width the file is held to go in with the format.
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    WavOpenError error;
    const std::uint32_t size = OpenInputFile(path, m_file, format, &error);
    // A size of 0 is a refusal; an empty reason text still yields words.
    if (size == 0) {
        reason = error.text.empty() ? "cannot be used" : error.text;
        if (fault) *fault = error.fault;
        return false;
    }
    m_format = format;
    m_dataBytes = size;
    m_consumed = 0;
    // A warning means the file was opened even though it holds less than its chunk declares.
    m_cutShort = !error.warning.empty();
    m_cut = error.cut;
    return true;
}

std::size_t CInputData::ReadBlock(unsigned char* buffer) {
    if (!m_file) return 0;
    const std::uint64_t frame = m_format.nBlockAlign;
    // Clamped to the chunk's remaining whole-frame bytes, so a trailing partial frame and later
    // chunks are never read.
    const std::uint64_t want = std::min<std::uint64_t>(BlockBytes(), WholeFrameBytes() - m_consumed);
    if (want == 0) return 0;
    const int got = m_file->Read(buffer, int(want));
    if (got <= 0) return 0;
    // A file cut short may end inside a frame: that partial frame is dropped.
    const std::uint64_t whole = std::uint64_t(got) - std::uint64_t(got) % frame;
    m_consumed += whole;
    return std::size_t(whole);
}
