/*
 * Splits a block of numbered parts between a fixed set of helper threads and the calling thread.
 * Run stores the work, the part count and a new generation under the mutex and wakes the helpers.
 * Each helper with a part runs it outside the lock and counts m_busy down, and Run returns once
 * m_busy reaches zero. The destructor sets m_quit and joins every helper.
 */
#include "part_threads.h"

#include <algorithm>

CPartThreads::CPartThreads(unsigned helpers) {
    m_threads.reserve(helpers);
    for (unsigned i = 0; i < helpers; ++i) m_threads.emplace_back([this, i] { Loop(i); });
}

CPartThreads::~CPartThreads() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
}

void CPartThreads::Run(unsigned parts, void (*work)(void* ctx, unsigned part), void* ctx) {
    // With 5 parts and 2 helpers, helped is 2: the helpers take parts 1 and 2, and the caller
    // takes parts 0, 3 and 4.
    const unsigned helped = parts > 1 ? std::min<unsigned>(parts - 1, unsigned(m_threads.size())) : 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_parts = helped + 1;
        m_work = work;
        m_ctx = ctx;
        m_busy = helped;
        ++m_generation;
    }
    m_wake.notify_all();
    work(ctx, 0);
    for (unsigned part = helped + 1; part < parts; ++part) work(ctx, part);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_busy == 0; });
}

void CPartThreads::Loop(unsigned helper) {
    std::uint64_t seen = 0;
    for (;;) {
        void (*work)(void*, unsigned);
        void* ctx;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_quit || m_generation != seen; });
            if (m_quit) return;
            seen = m_generation;
            // A helper with no part still records the generation, so it sleeps until the next Run.
            if (helper + 1 >= m_parts) continue;
            work = m_work;
            ctx = m_ctx;
        }
        work(ctx, helper + 1);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_busy == 0) m_done.notify_one();
    }
}
