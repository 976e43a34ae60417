#pragma once
// A sample recording held in memory (decoded), lent to the learner like a
// WAV file's stream: the same Read contract (bytes delivered, <= 0 at the
// end) and Seek results that count a canonical 44-byte header before the
// data, so Seek(0) answers 44 as it would for such a file.

#include <algorithm>
#include <cstring>
#include <vector>

#include "motifscan.h"

class CMemoryStream final : public CIHarklingStream {
public:
    explicit CMemoryStream(const std::vector<unsigned char>& data) : m_data(data) {}

    int GetLength() override { return int(m_data.size()); }
    int Read(unsigned char* buffer, int offset, int count) override {
        const std::size_t left = m_data.size() - std::min(m_pos, m_data.size());
        const std::size_t n = std::min(left, std::size_t(count > 0 ? count : 0));
        std::memcpy(buffer + offset, m_data.data() + m_pos, n);
        m_pos += n;
        return int(n);
    }
    int Seek(int position) override {
        if (position < 0) return -1;
        m_pos = std::size_t(position);
        return kHeaderBytes + position;
    }

private:
    static constexpr int kHeaderBytes = 44;
    const std::vector<unsigned char>& m_data;
    std::size_t m_pos = 0;
};
