/*
 * Runs one tone search at a time on a thread of its own, giving each start a fresh tag that its
 * progress and done callbacks pass on. The stop and running flags are shared pointers, so the
 * thread keeps them alive after Stop resets the job's copies. The destructor stops and joins any
 * search under way.
 */
#include "tone_search_job.h"

#include <utility>

CToneSearchJob::~CToneSearchJob() { Stop(); }

ToneSearchTag CToneSearchJob::Start(ToneSearchRequest request, Progress progress, Done done) {
    // A new start first stops and joins the search under way, so at most one thread runs.
    Stop();
    const ToneSearchTag tag = ++m_lastTag;
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_running = std::make_shared<std::atomic<bool>>(true);
    m_thread = std::thread([tag, stop = m_stop, running = m_running, request = std::move(request),
                            progress = std::move(progress), done = std::move(done)]() mutable {
        request.stop = stop.get();
        ToneSearchResult result = RunToneSearch(request, [&](std::uint64_t position, std::uint64_t range) {
            if (progress) progress(tag, position, range);
        });
        // The running flag goes false before done is called.
        running->store(false);
        if (done) done(tag, result);
    });
    return tag;
}

void CToneSearchJob::Stop() {
    if (m_stop) m_stop->store(true);
    if (m_thread.joinable()) m_thread.join();
    m_stop.reset();
    m_running.reset();
}
