#pragma once
// CIHarklingStream over bytes in memory, keeping the stream contract of
// CSoundFileStream (a read that crosses the end returns its in-data part,
// later reads the count left, zero or negative), with a length it claims
// that may differ from the bytes it holds, as a lying header would.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "motifscan.h"

class CMemoryStream final : public CIHarklingStream {
public:
    CMemoryStream(const std::uint8_t* data, std::size_t size, int claimedLength)
        : m_data(data), m_size(size), m_length(claimedLength) {}

    int GetLength() override { return m_length; }
    int Read(unsigned char* buffer, int offset, int count) override {
        if (!buffer || offset < 0 || count < 0) return -1;
        const std::size_t from = std::min(m_pos, m_size);
        const std::size_t n = std::min(std::size_t(count), m_size - from);
        if (n > 0) std::memcpy(buffer + offset, m_data + from, n);
        m_pos += n;
        const std::int64_t left = m_remaining - std::int64_t(n);
        const int result = left >= 0 ? int(n) : int(std::max<std::int64_t>(m_remaining, INT32_MIN));
        m_remaining = std::max<std::int64_t>(left, INT32_MIN);
        return result;
    }
    int Seek(int position) override {
        if (position < 0) return -1;
        m_pos = std::size_t(position);
        m_remaining = std::int64_t(m_length) - position;
        return 44 + position;  // as if behind the usual header
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    int m_length;
    std::size_t m_pos = 0;
    std::int64_t m_remaining = 0;
};
