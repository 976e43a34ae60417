// Reading one channel of a recording for learning.
#include "channel_reader.h"

#include <cstring>

CChannelReader::CChannelReader(CIHarklingStream& stream, unsigned int skip, unsigned int blockAlign)
    : m_stream(stream), m_buffer(static_cast<std::size_t>(blockAlign) * 256), m_step(static_cast<int>(blockAlign))
{
    if (skip > 0) m_stream.Read(m_buffer.data(), 0, static_cast<int>(skip));
}

int CChannelReader::Available()
{
    const int capacity = static_cast<int>(m_buffer.size());
    while (m_count == 0 && !m_ended) {
        const int kept = m_total - m_pos;  // a partial block, or nothing
        if (kept > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_pos, static_cast<std::size_t>(kept));
        m_pos = 0;
        m_total = kept;
        int n = m_stream.Read(m_buffer.data(), kept, capacity - kept);
        if (n <= 0) {
            m_ended = true;
            m_count = kept >= 2 ? 1 : 0;
            break;
        }
        if (n > capacity - kept) n = capacity - kept;  // never trust a stream to stay within count
        m_total = kept + n;
        m_count = m_total / m_step;
    }
    return m_count;
}

void CChannelReader::Consume(int samples)
{
    m_pos += samples * m_step;
    m_count -= samples;
    if (m_ended && m_count == 0) m_total = m_pos;  // the tail sample is gone too
}
