#pragma once
// CSoundSearch runs sound searches on one worker thread at a time.
//
// A search opens the input, creates a CMotifscan with the standard
// configuration (544 us frames, 1..10 s patterns, bands 800 Hz Q4 and
// 2000 Hz Q10, 50 Hz envelope, 160 points, repeats suppressed), learns every
// sample list entry (asking the control for the count again after each),
// sets the threshold from the slider, t = (M - P) / 20.0 as float, with a
// coarse threshold of 0.2, and reads the input's data chunk in blocks of
// nBlockAlign * 8192 bytes (whole frames only). Per block it posts progress,
// feeds the detector and posts the block's events in reverse detector order,
// stamped with the block end in whole seconds. SearchDone is always last.
//
// Stopping is cooperative: the worker checks its stop request once per
// block, between stream reads while learning, and while it waits for a
// control query; no thread is ended by force.
//
//   CSoundSearch search(control, sink);
//   SearchTag tag = search.Start({"/data/input.wav"});
//   ...                    // sink receives messages tagged `tag`
//   search.StopSearch();   // or Wait() for the end of the input

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "search_control.h"
#include "search_messages.h"

// Which matcher compares the samples with the input: the envelope matcher
// (band envelope changes, the standard one) or the spectral matcher
// (log-mel spectrogram templates; better with look-alike sounds).
enum class SoundMatcherKind { Envelope, Spectral };

struct SoundSearchRequest {
    SoundSearchRequest() = default;
    SoundSearchRequest(std::string input) : inputPath(std::move(input)) {}

    std::string inputPath;
    // Unset: read the slider through the control. Set: use this match
    // threshold and do not ask the slider (the command line).
    std::optional<float> threshold;
    float coarseThreshold = 0.2f;
    // End with SearchEnd::NothingLearnt instead of reading the input when no
    // sample was learnt (the dialog leaves this off and searches anyway).
    bool endWhenNothingLearnt = false;
    SoundMatcherKind matcher = SoundMatcherKind::Envelope;
    // Threads the spectral matcher scores its templates on (1: the worker only).
    unsigned matchThreads = 1;
};

class CSoundSearch {
public:
    // Both must outlive this object.
    CSoundSearch(ISearchControl& control, ISearchSink& sink);
    ~CSoundSearch();  // stops a running search and joins its thread
    CSoundSearch(const CSoundSearch&) = delete;
    CSoundSearch& operator=(const CSoundSearch&) = delete;

    // Starts a new search and returns its tag (1, 2, ...). A search that is
    // still running is stopped first; a finished one is joined.
    SearchTag Start(const SoundSearchRequest& request);

    // Asks the running search to stop and waits until its thread has ended
    // (it posts SearchDone first). Does nothing when no search runs. Call it
    // (and Start, Wait, the destructor) from the owner's thread, never from
    // inside a sink or control call, which runs on the worker.
    void StopSearch();

    // Asks the running search to stop without waiting; Wait() then joins.
    // StopSearch() is RequestStop() followed by Wait().
    void RequestStop();

    // Waits until the current search ends (by itself or on request).
    void Wait();

    // True from Start until the worker is about to post SearchDone (it turns
    // false just before, so a done handler never sees a running search).
    bool IsRunning() const;

    struct RunState;  // shared with the worker and its pending queries

private:
    ISearchControl& m_control;
    ISearchSink& m_sink;
    SearchTag m_lastTag = 0;
    std::shared_ptr<RunState> m_run;
    std::thread m_thread;
};
