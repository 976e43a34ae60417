#pragma once
// One channel's 16-bit samples of a recording, read from its stream in
// pieces of up to 256 blocks. A read that ends inside a block keeps the
// partial block and appends the next read to it, so short reads never
// shift the channel layout; at the end a partial block still gives its
// sample when it holds the whole of it.

#include <vector>

#include "motifscan.h"

class CChannelReader {
public:
    // Reads past the first `skip` bytes of the stream (the channel's place
    // in a block); blocks of `blockAlign` (> 0) bytes. May throw std::bad_alloc.
    CChannelReader(CIHarklingStream& stream, unsigned int skip, unsigned int blockAlign);

    // Samples ready at Data(), Stride() bytes apart; reads more when none
    // are left; 0 at the end of the stream.
    int Available();
    const unsigned char* Data() const { return m_buffer.data() + m_pos; }
    int Stride() const { return m_step; }
    void Consume(int samples);

private:
    CIHarklingStream& m_stream;
    std::vector<unsigned char> m_buffer;
    int m_step;
    int m_pos = 0;    // first unconsumed byte
    int m_total = 0;  // bytes in the buffer
    int m_count = 0;  // samples ready at m_pos
    bool m_ended = false;
};
