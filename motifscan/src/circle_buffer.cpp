// The float ring with the age rule every reader uses.
#include <new>

#include "motifscan.h"

// Releases any old ring first. When length <= 0 or the allocation fails it returns 0 with length
// and write position at -1; otherwise it returns 1 with a zero-filled ring.
int CCircleBuffer::Create(int length)
{
    m_data.reset();
    m_length = -1;
    m_writePos = -1;
    if (length <= 0) return 0;
    m_data.reset(new (std::nothrow) float[length]());
    if (!m_data) return 0;
    m_length = length;
    m_writePos = 0;
    return 1;
}

void CCircleBuffer::Write(float value)
{
    m_data[m_writePos] = value;
    if (++m_writePos == m_length) m_writePos = 0;
}

void CCircleBuffer::WriteBackward(float value)
{
    if (--m_writePos < 0) m_writePos = m_length - 1;
    m_data[m_writePos] = value;
}

// Age 1 is the last value written. Only one wrap correction is made, so the age must lie within
// one length of the write position.
float CCircleBuffer::GetAge(int age) const
{
    int index = m_writePos - age;
    if (index < 0)
        index += m_length;
    else if (index >= m_length)
        index -= m_length;
    return m_data[index];
}
