#pragma once
// State one sound search shares between its worker, its owner's StopSearch
// and the control queries still queued on the owner's thread. Held by
// shared_ptr so a query that runs late never touches a finished search.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "sound_search.h"

struct CSoundSearch::RunState {
    SearchTag tag = 0;
    SoundSearchRequest request;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{true};
    // Wakes a worker waiting for a control query (answer, drop or stop).
    std::mutex mutex;
    std::condition_variable wake;

    // Sets the stop request and wakes a waiting worker.
    void RequestStop() {
        stop.store(true);
        { std::lock_guard<std::mutex> lock(mutex); }
        wake.notify_all();
    }
};
