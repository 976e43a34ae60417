#include "sound_file_stream.h"

#include <cstdio>
#include <limits>

namespace {

// The stream's counters are 32-bit by contract; arithmetic on them runs in
// 64 bits and is clamped so that extreme positions cannot overflow.
std::int32_t Clamp32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(v);
}

}  // namespace

int CSoundFileStream::GetLength() { return m_nDataSize; }

int CSoundFileStream::Read(unsigned char* buffer, int offset, int count) {
    if (!m_hFile || !buffer || offset < 0 || count < 0) return -1;
    int n = m_hFile->Read(buffer + offset, count);
    if (n < 0) return -1;  // a failed read leaves the count of bytes left alone
    const std::int64_t left = std::int64_t(m_nRemaining) - n;
    const int result = left >= 0 ? n : m_nRemaining;
    m_nRemaining = Clamp32(left);
    return result;
}

int CSoundFileStream::Seek(int position) {
    if (!m_hFile) return -1;
    m_nRemaining = Clamp32(std::int64_t(m_nDataSize) - position);
    std::int64_t pos = m_hFile->Seek(std::int64_t(m_nDataOffset) + position, SEEK_SET);
    if (pos > std::numeric_limits<int>::max()) return -1;
    return int(pos);
}
