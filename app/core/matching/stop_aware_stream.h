#pragma once
// Lends a sample stream to the learner and ends it early (a read of 0, the
// learner's end mark) once the search is asked to stop, so a stop during
// learning takes effect within one read of 256 frames.

#include <atomic>

#include "sound_file_stream.h"

class CStopAwareStream final : public CIHarklingStream {
public:
    CStopAwareStream(CIHarklingStream& inner, const std::atomic<bool>& stop) : m_inner(inner), m_stop(stop) {}

    int GetLength() override { return m_inner.GetLength(); }
    int Read(unsigned char* buffer, int offset, int count) override {
        return m_stop.load(std::memory_order_relaxed) ? 0 : m_inner.Read(buffer, offset, count);
    }
    int Seek(int position) override { return m_stop.load(std::memory_order_relaxed) ? -1 : m_inner.Seek(position); }

private:
    CIHarklingStream& m_inner;
    const std::atomic<bool>& m_stop;
};
