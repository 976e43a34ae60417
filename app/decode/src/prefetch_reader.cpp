#include "prefetch_reader.h"

CPrefetchReader::CPrefetchReader(std::unique_ptr<CPcmSource> source, std::size_t blockFrames, std::size_t depth)
    : m_source(std::move(source)), m_slots(depth < 2 ? 2 : depth) {
    for (PcmBlock& slot : m_slots) slot.bytes.resize(blockFrames * 2);
    m_thread = std::thread([this] { Produce(); });
}

CPrefetchReader::~CPrefetchReader() { Stop(); }

void CPrefetchReader::Produce() {
    std::size_t writePos = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stop || m_filled < m_slots.size(); });
            if (m_stop) return;
        }
        // The slot at writePos is free and only this thread touches it now.
        PcmBlock& slot = m_slots[writePos];
        slot.frames = m_source->ReadBlock(slot.bytes.data(), slot.bytes.size() / 2);
        slot.outputFramesEnd = m_source->OutputFrames();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (slot.frames == 0) {
            m_ended = true;
            m_changed.notify_all();
            return;
        }
        ++m_filled;
        writePos = (writePos + 1) % m_slots.size();
        m_changed.notify_all();
    }
}

const PcmBlock* CPrefetchReader::Next() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_holding) {
        m_holding = false;
        m_readPos = (m_readPos + 1) % m_slots.size();
        --m_filled;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [&] { return m_stop || m_ended || m_filled > 0; });
    if (m_stop || m_filled == 0) return nullptr;
    m_holding = true;
    return &m_slots[m_readPos];
}

void CPrefetchReader::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}
