/*
 * Starts each search on its own thread with a fresh tag and a shared RunState, and stops it by
 * setting the stop flag and joining. Start and the destructor both stop any earlier run first, so
 * at most one thread runs per object.
 */
#include "sound_search.h"

#include <utility>

#include "run_state.h"
#include "search_worker.h"

// Higher positions give lower thresholds: rangeMax 100 at position 60 gives 2.0.
float SliderThreshold(int rangeMax, int position) { return float((rangeMax - position) / 20.0); }

CSoundSearch::CSoundSearch(ISearchSink& sink) : m_sink(sink) {}

CSoundSearch::~CSoundSearch() { StopSearch(); }

SearchTag CSoundSearch::Start(const SoundSearchRequest& request) {
    StopSearch();
    auto run = std::make_shared<RunState>();
    run->tag = ++m_lastTag;
    run->request = request;
    m_run = run;
    // The thread holds its own reference to the RunState, and the sink by reference.
    m_thread = std::thread([run, &sink = m_sink] { SearchThreadProc(run, sink); });
    return run->tag;
}

void CSoundSearch::StopSearch() {
    RequestStop();
    Wait();
}

void CSoundSearch::RequestStop() {
    if (m_run) m_run->stop.store(true);
}

void CSoundSearch::Wait() {
    if (m_thread.joinable()) m_thread.join();
    m_run.reset();
}

bool CSoundSearch::IsRunning() const { return m_run && m_run->running.load(); }
