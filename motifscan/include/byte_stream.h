#pragma once
// CByteStream: sample bytes in memory behind CIHarklingStream, keeping the
// contract of the program's file stream: a read inside the data returns its
// count, the read that crosses the end returns only its in-data part, and
// every later read returns the (zero or negative) count left. Seek(p)
// answers 44 + p, as behind a canonical 44-byte header; a negative p fails.
// The length it claims may differ from the bytes it holds, as a lying
// header's would. The bytes are borrowed: they must outlive the stream.
//
//   std::vector<unsigned char> pcm = ...;
//   CByteStream stream(pcm);
//   detector.AddPattern16bit(&stream, format, 0);

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "motifscan.h"

class CByteStream final : public CIHarklingStream {
public:
    CByteStream(const unsigned char* data, std::size_t size, int claimedLength)
        : m_data(data), m_size(size), m_length(claimedLength), m_remaining(claimedLength)
    {
    }
    explicit CByteStream(const std::vector<unsigned char>& bytes)
        : CByteStream(bytes.data(), bytes.size(), int(bytes.size()))
    {
    }

    int GetLength() override { return m_length; }
    int Read(unsigned char* buffer, int offset, int count) override
    {
        if (!buffer || offset < 0 || count < 0) return -1;
        const std::size_t from = std::min(m_pos, m_size);
        const std::size_t n = std::min(std::size_t(count), m_size - from);
        if (n > 0) std::memcpy(buffer + offset, m_data + from, n);
        m_pos += n;
        constexpr std::int64_t kLowest = std::numeric_limits<int>::min();
        const std::int64_t left = m_remaining - std::int64_t(n);
        const int result = left >= 0 ? int(n) : int(std::max(m_remaining, kLowest));
        m_remaining = std::max(left, kLowest);
        return result;
    }
    int Seek(int position) override
    {
        if (position < 0) return -1;
        m_pos = std::size_t(position);
        m_remaining = std::int64_t(m_length) - position;
        return kHeaderBytes + position;
    }

private:
    static constexpr int kHeaderBytes = 44;
    const unsigned char* m_data;
    std::size_t m_size;
    int m_length;
    std::size_t m_pos = 0;
    std::int64_t m_remaining;
};
