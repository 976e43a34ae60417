#pragma once
// Helper threads lent to the spectral matcher: Run hands part i (i >= 1) to
// helper i - 1, does part 0 itself and returns when all parts are done.
// The helpers sleep between blocks and are joined by the destructor.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "specmatch.h"

class CPartThreads final : public ISpecParallel {
public:
    explicit CPartThreads(unsigned helpers);
    ~CPartThreads();
    CPartThreads(const CPartThreads&) = delete;
    CPartThreads& operator=(const CPartThreads&) = delete;

    // Parts beyond helpers + 1 run on the calling thread too.
    void Run(unsigned parts, void (*work)(void* ctx, unsigned part), void* ctx) override;

private:
    void Loop(unsigned helper);

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::uint64_t m_generation = 0;
    unsigned m_busy = 0;
    bool m_quit = false;
    unsigned m_parts = 0;
    void (*m_work)(void*, unsigned) = nullptr;
    void* m_ctx = nullptr;
    std::vector<std::thread> m_threads;
};
