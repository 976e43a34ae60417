#pragma once
// CSearchJob runs one search at a time, a sound search (RunSoundSearch) or
// a tone search (RunToneSearch), on a worker thread of its own, so a window
// stays responsive and can stop it. Every Start gets a new tag (1, 2, ...)
// that every message of that search carries, so an owner can drop late
// messages of a search it has already stopped.
//
// Messages go to the one sink (search_messages.h) on the worker thread: it
// must return quickly and never wait for the owner (post, don't send). A
// sound search ends with PostDone, a tone search with PostToneDone; when
// either is posted, IsRunning is already false. Should its thread not
// start, Start posts that last message itself (SearchEnd::InitFailed, or a
// refused tone search), with the reason.
//
//   CSearchJob job(sink);
//   SearchTag tag = job.Start(request);   // a SoundSearchRequest or a ToneSearchRequest
//   ...
//   job.StopSearch();   // or Wait() for the end of the input; the destructor stops

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "search_messages.h"
#include "sound_search.h"
#include "tone_search.h"

class CSearchJob {
public:
    // `sink` must outlive this object.
    explicit CSearchJob(ISearchSink& sink);
    ~CSearchJob();  // stops a running search and joins its thread
    CSearchJob(const CSearchJob&) = delete;
    CSearchJob& operator=(const CSearchJob&) = delete;

    // Starts a new search and returns its tag. A search that is still
    // running is stopped first; a finished one is joined. A tone request's
    // stop is replaced by the job's own.
    SearchTag Start(const SoundSearchRequest& request);
    SearchTag Start(const ToneSearchRequest& request);

    // Asks the running search to stop and waits until its thread has ended
    // (its last message is posted by then). Does nothing when none runs.
    // Call it (and Start, Wait, the destructor) from the owner's thread,
    // never from inside a sink call, which runs on the worker.
    void StopSearch();
    // Asks the running search to stop without waiting; Wait() then joins.
    // Unlike the calls above, it may also be made from inside a sink call.
    void RequestStop();
    // Waits until the current search ends (by itself or on request).
    void Wait();

    // True from Start until the worker is about to post its last message.
    bool IsRunning() const;

    struct Run;  // shared with the worker

private:
    // Runs `body` on a new thread; when none can start, `failed` posts the
    // search's last message with the reason, from the calling thread.
    SearchTag Launch(std::function<void(Run& run)> body,
                     const std::function<void(SearchTag, const std::string&)>& failed);

    ISearchSink& m_sink;
    SearchTag m_lastTag = 0;
    std::shared_ptr<Run> m_run;
    std::thread m_thread;
};
