/*
 * Blocks SIGINT, SIGTERM and SIGHUP for the constructing thread and any thread it starts
 * afterwards. One thread collects them with sigwait, runs the abandon callback and exits with 128
 * plus the signal.
 */
#include "abandon_on_signal.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

CAbandonOnSignal::CAbandonOnSignal(std::function<void()> abandon) : m_abandon(std::move(abandon)) {
    sigemptyset(&m_signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&m_signals, s);
    pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous);
    m_thread = std::thread([this] { Wait(); });
}

CAbandonOnSignal::~CAbandonOnSignal() {
    // Set before the wake-up SIGTERM so that Wait returns without abandoning.
    m_finished.store(true);
    pthread_kill(m_thread.native_handle(), SIGTERM);
    m_thread.join();
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

void CAbandonOnSignal::Wait() {
    int signal = 0;
    while (sigwait(&m_signals, &signal) != 0) {}
    if (m_finished.load()) return;
    m_abandon();
    std::fprintf(stderr, "\nharkling-cli: ended by signal %d; complete results kept, partial ones removed\n", signal);
    _exit(128 + signal);
}
