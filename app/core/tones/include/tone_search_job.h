#pragma once
// CToneSearchJob runs RunToneSearch (tone_search.h) on a worker thread of
// its own, so a window stays responsive and can stop it. One search at a
// time; each Start gets a new tag (1, 2, ...) that every callback carries,
// so an owner can drop late messages of a search it has already stopped.
//
// Callbacks run on the worker thread: they must return quickly and never
// wait for the owner (post, don't send). `progress` follows RunToneSearch's
// rules (0..range, never backwards); `done` is called exactly once, last,
// with the result (stopped set when Stop ended it).
//
//   CToneSearchJob job;
//   ToneSearchTag tag = job.Start(request, onProgress, onDone);
//   ...
//   job.Stop();   // or the destructor: asks the worker to stop and joins it

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "tone_search.h"

using ToneSearchTag = std::uint64_t;

class CToneSearchJob {
public:
    using Progress = std::function<void(ToneSearchTag, std::uint64_t position, std::uint64_t range)>;
    using Done = std::function<void(ToneSearchTag, const ToneSearchResult&)>;

    CToneSearchJob() = default;
    ~CToneSearchJob();
    CToneSearchJob(const CToneSearchJob&) = delete;
    CToneSearchJob& operator=(const CToneSearchJob&) = delete;

    // Stops a running search first. request.stop is replaced by the job's own.
    ToneSearchTag Start(ToneSearchRequest request, Progress progress, Done done);

    // Asks the running search to stop and waits for its thread (its done
    // callback has run by then). Nothing when none runs. Owner thread only.
    void Stop();

    // True from Start until just before the done callback.
    bool IsRunning() const { return m_running && m_running->load(); }

private:
    ToneSearchTag m_lastTag = 0;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::shared_ptr<std::atomic<bool>> m_running;
    std::thread m_thread;
};
