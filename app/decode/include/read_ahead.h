#pragma once
// CReadAhead<Block> runs a producer on its own thread, up to as many blocks
// ahead of its one caller as it has slots, through a bounded ring. Slots
// are made once and reused: memory stays at that many blocks however long
// the stream.
//
// Neither side spins, and neither is woken for every block: a caller that
// finds the ring empty sleeps until half of it is filled (or the producer
// is done), a producer that finds it full until half of it is free. So the
// two threads trade places a few times a ring rather than at every block,
// and a short stall of either side is taken up by the ring.
//
// The producer fills one slot per call (only that slot: the thread owns it
// until then) and returns false at the end, the slot unused. Next() hands
// out the next block, valid until the following Next() (or Stop); null at
// the end and after Stop. Stop() (and the destructor) ends the thread
// within the producer call under way and joins it. What the producer
// writes beside its slots may be read by the caller once Next() has
// returned null at the end, or after Stop().
//
//   CReadAhead<Chunk> ahead(std::vector<Chunk>(4, Chunk(size)), [&](Chunk& c) { return Read(c); });
//   while (const Chunk* chunk = ahead.Next()) use(*chunk);

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

template <class Block>
class CReadAhead {
public:
    using Producer = std::function<bool(Block&)>;

    // Two slots at least: one the caller holds, one being filled.
    CReadAhead(std::vector<Block> slots, Producer produce)
        : m_slots(std::move(slots)), m_produce(std::move(produce)), m_thread([this] { Run(); }) {}
    ~CReadAhead() { Stop(); }
    CReadAhead(const CReadAhead&) = delete;
    CReadAhead& operator=(const CReadAhead&) = delete;

    const Block* Next() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_holding) {
            m_holding = false;
            m_readPos = (m_readPos + 1) % m_slots.size();
            --m_filled;
            if (m_producerWaits && m_filled + Half() <= m_slots.size()) m_toProducer.notify_one();
        }
        if (m_filled == 0 && !m_ended && !m_stop) {
            m_callerWaits = true;
            m_toCaller.wait(lock, [&] { return m_stop || m_ended || m_filled >= Half(); });
            m_callerWaits = false;
        }
        if (m_stop || m_filled == 0) return nullptr;
        m_holding = true;
        return &m_slots[m_readPos];
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_toCaller.notify_all();
        m_toProducer.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::size_t Half() const { return m_slots.size() / 2; }

    void Run() {
        std::size_t writePos = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_filled == m_slots.size() && !m_stop) {
                    m_producerWaits = true;
                    m_toProducer.wait(lock, [&] { return m_stop || m_filled + Half() <= m_slots.size(); });
                    m_producerWaits = false;
                }
                if (m_stop) return;
            }
            // The slot at writePos is free and only this thread touches it now.
            const bool made = m_produce(m_slots[writePos]);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!made) {
                m_ended = true;
                m_toCaller.notify_one();
                return;
            }
            ++m_filled;
            writePos = (writePos + 1) % m_slots.size();
            if (m_callerWaits && m_filled >= Half()) m_toCaller.notify_one();
        }
    }

    std::vector<Block> m_slots;
    Producer m_produce;
    std::mutex m_mutex;
    std::condition_variable m_toCaller, m_toProducer;
    std::size_t m_readPos = 0;  // oldest filled slot
    std::size_t m_filled = 0;   // filled slots, the held one included
    bool m_holding = false;     // the caller holds the slot at m_readPos
    bool m_ended = false;       // the producer is done
    bool m_callerWaits = false, m_producerWaits = false;
    bool m_stop = false;
    std::thread m_thread;  // last: starts once everything above is set
};
