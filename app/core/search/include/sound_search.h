#pragma once
// CSoundSearch runs sound searches on one worker thread at a time.
//
// A search opens the input, creates the request's matcher (by default the
// envelope matcher: a CMotifscan with the standard configuration, 544 us
// frames, 1..10 s patterns, bands 800 Hz Q4 and 2000 Hz Q10, 50 Hz
// envelope, 160 points, repeats suppressed), learns the
// request's sample paths in order, sets the request's match and coarse
// thresholds (then those of single samples), and reads the input in blocks
// of 8192 frames: a 44.1 kHz 16-bit PCM WAV's data chunk as it is
// (nBlockAlign * 8192 bytes, whole frames only), any other recording
// decoded to 44.1 kHz 16-bit mono on a second thread (see search_input.h).
// Per block it posts progress,
// feeds the detector and posts the block's events in reverse detector order,
// stamped with the block end in whole seconds. The spectral matcher (a
// CSpecMatch) posts its finds in time order, each stamped with its own end
// in whole seconds; they arrive up to one of its blocks (about 12 s of
// input) late, the last ones when the input ends. SearchDone is always last.
//
// Snapshot, not live list: the owner copies its sample list and threshold
// into the request when it starts a search, and the worker never reads the
// owner's controls. An owner's list may change while a search runs; the
// change counts for the next search, and no entry of the running one is
// skipped or learnt twice. The worker therefore never waits for the owner's
// thread, and the owner may Wait() for it from that thread.
//
// Stopping is cooperative: the worker checks its stop request once per
// block, between samples and between stream reads while learning; no thread
// is ended by force. A stopped search has posted the finds of every block
// it read, on any number of match threads.
//
//   CSoundSearch search(sink);
//   SoundSearchRequest request("/data/input.wav");
//   request.samplePaths = {"/data/bell.wav", "/data/horn.wav"};
//   request.threshold = SliderThreshold(20, 6);       // 0.7
//   SearchTag tag = search.Start(request);
//   ...                    // sink receives messages tagged `tag`
//   search.StopSearch();   // or Wait() for the end of the input

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "channel_choice.h"
#include "learnt_samples.h"
#include "score_recorder.h"
#include "search_messages.h"

// Which matcher compares the samples with the input: the envelope matcher
// (band envelope changes, the standard one) or the spectral matcher
// (log-mel spectrogram templates; better with look-alike sounds).
enum class SoundMatcherKind { Envelope, Spectral };

struct SoundSearchRequest {
    SoundSearchRequest() = default;
    SoundSearchRequest(std::string input) : inputPath(std::move(input)) {}

    std::string inputPath;
    // Learnt in this order; SampleStatus::entry and SearchEvent::sampleEntry
    // index this list.
    std::vector<std::string> samplePaths;
    // Set: the samples learnt once for many searches (see learnt_samples.h);
    // the search attaches them instead of learning samplePaths, which it
    // does not read then, and posts their statuses as its own.
    std::shared_ptr<const CLearntSamples> learnt;
    float threshold = 0.7f;        // match threshold, 0..1
    float coarseThreshold = 0.2f;  // coarse pre-test threshold
    // The channel listened to, in the input and the samples alike. Other
    // than channel 0, every file goes through the decoding input.
    ChannelChoice channel;
    // Longest input in seconds (0: any length), and words that say whose
    // limit it is in the refusal.
    std::uint64_t maxInputSeconds = 0;
    std::string maxInputNote;
    // End with SearchEnd::NothingLearnt instead of reading the input when no
    // sample was learnt (the dialog leaves this off and searches anyway).
    bool endWhenNothingLearnt = false;
    // Match thresholds of single entries of samplePaths, by index; an entry
    // past the end or unset has `threshold`.
    std::vector<std::optional<float>> sampleThresholds;
    // Set: record scores instead of posting events (score_recorder.h). Not
    // owned; must outlive the search.
    IScoreRecorder* recorder = nullptr;
    SoundMatcherKind matcher = SoundMatcherKind::Envelope;
    // Threads the matcher works on for this input (1: the worker only): the
    // spectral one scores its templates on them, the envelope one matches
    // slices of its patterns (the same events, posted a few blocks later;
    // not while recording scores).
    unsigned matchThreads = 1;
};

// The dialog slider's threshold: t = (M - P) / 20, formed in double and
// handed over as float (position 0 gives 1.0, 20 of 20 gives 0.0).
float SliderThreshold(int rangeMax, int position);

class CSoundSearch {
public:
    // `sink` must outlive this object.
    explicit CSoundSearch(ISearchSink& sink);
    ~CSoundSearch();  // stops a running search and joins its thread
    CSoundSearch(const CSoundSearch&) = delete;
    CSoundSearch& operator=(const CSoundSearch&) = delete;

    // Starts a new search and returns its tag (1, 2, ...). A search that is
    // still running is stopped first; a finished one is joined.
    SearchTag Start(const SoundSearchRequest& request);

    // Asks the running search to stop and waits until its thread has ended
    // (it posts SearchDone first). Does nothing when no search runs. Call it
    // (and Start, Wait, the destructor) from the owner's thread, never from
    // inside a sink call, which runs on the worker.
    void StopSearch();

    // Asks the running search to stop without waiting; Wait() then joins.
    // StopSearch() is RequestStop() followed by Wait().
    void RequestStop();

    // Waits until the current search ends (by itself or on request).
    void Wait();

    // True from Start until the worker is about to post SearchDone (it turns
    // false just before, so a done handler never sees a running search).
    bool IsRunning() const;

    struct RunState;  // shared with the worker

private:
    ISearchSink& m_sink;
    SearchTag m_lastTag = 0;
    std::shared_ptr<RunState> m_run;
    std::thread m_thread;
};
