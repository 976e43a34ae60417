#pragma once
// Helper threads lent to the spectral matcher: Run hands part i (i >= 1) to
// helper i - 1, does part 0 itself and returns when all parts are done.
// The helpers sleep between blocks and are joined by the destructor.
// Helpers that cannot start (the system refuses a thread) are done
// without: their parts run on the calling thread, with the same results.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "specmatch.h"

class CPartThreads final : public ISpecParallel {
public:
    // Starts a thread running its argument, or throws std::system_error as
    // std::thread does (tests hand in one that fails).
    using ThreadStart = std::function<std::thread(std::function<void()>)>;

    // Up to `helpers` threads, through `start` (default: std::thread).
    explicit CPartThreads(unsigned helpers, const ThreadStart& start = {});
    ~CPartThreads();
    CPartThreads(const CPartThreads&) = delete;
    CPartThreads& operator=(const CPartThreads&) = delete;

    // Parts beyond helpers + 1 run on the calling thread too.
    void Run(unsigned parts, void (*work)(void* ctx, unsigned part), void* ctx) override;
    unsigned Helpers() const { return unsigned(m_threads.size()); }  // started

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
