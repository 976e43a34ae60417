#pragma once
// While a command writes files: SIGINT, SIGTERM and SIGHUP call `abandon`
// (which deletes the temporary files and lets no new one be made) and end
// the process with 128 + the signal, so complete files stay and no
// half-written one does. A thread waits for the signals, which every other
// thread keeps blocked while the guard lives.

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>

class CAbandonOnSignal {
public:
    explicit CAbandonOnSignal(std::function<void()> abandon);
    ~CAbandonOnSignal();
    CAbandonOnSignal(const CAbandonOnSignal&) = delete;
    CAbandonOnSignal& operator=(const CAbandonOnSignal&) = delete;

private:
    void Wait();

    std::function<void()> m_abandon;
    sigset_t m_signals{};
    sigset_t m_previous{};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
