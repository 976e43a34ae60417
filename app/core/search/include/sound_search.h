#pragma once
// RunSoundSearch runs one sound search on the calling thread, to its end
// or until `stop` is set. CSearchJob (search_job.h) runs it on a worker
// thread of its own for a window; the batch, tuning and the command line
// call it on their own threads.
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
// The request is a snapshot: the search never reads its owner's controls,
// so an owner's list may change while a search runs without an entry of
// the running one being skipped or learnt twice.
//
// Stopping is cooperative: the search reads `stop` once per block, between
// samples and between stream reads while learning; no thread is ended by
// force. A stopped search has posted the finds of every block it read, on
// any number of match threads.
//
//   SoundSearchRequest request("/data/input.wav");
//   request.samplePaths = {"/data/bell.wav", "/data/horn.wav"};
//   std::atomic<bool> stop{false};
//   SearchDone done = RunSoundSearch(request, sink, stop);  // sink gets every message first

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channel_choice.h"
#include "learnt_samples.h"
#include "matcher_kind.h"
#include "score_recorder.h"
#include "search_messages.h"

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
    // spectral one scores its templates on them, the envelope one runs its
    // filters on a thread of their own and matches beside them, in slices
    // of its patterns from 16 on (the same events, posted some blocks
    // later; not while recording scores).
    unsigned matchThreads = 1;
    // The spectral matcher keeps, where finds of different samples overlap
    // by half the shorter, only the higher-scored one (find_arbiter.h);
    // set, it keeps them all.
    bool keepOverlaps = false;
};

// What a face (window, command line, batch) chooses for its sound
// searches, apart from the input. SoundRequestFor is the one place these
// become a search: a new setting is added here and there only.
struct SoundSearchSettings {
    std::vector<std::string> samples;  // SoundSearchRequest::samplePaths
    float threshold = 0.7f;
    float coarseThreshold = 0.2f;
    SoundMatcherKind matcher = SoundMatcherKind::Envelope;
    bool keepOverlaps = false;
    ChannelChoice channel;  // of the input and the samples
    // Match thresholds of single samples, by index in `samples`; unset: `threshold`.
    std::vector<std::optional<float>> sampleThresholds;
};

// The search of `input` with `settings`; the rest of the request (learnt
// samples, threads, a recorder, limits) is the caller's to add.
SoundSearchRequest SoundRequestFor(const SoundSearchSettings& settings, const std::string& input);

// Posts every message of the search to `sink`, tagged `tag`, on the
// calling thread; returns the SearchDone it posted last.
SearchDone RunSoundSearch(const SoundSearchRequest& request, ISearchSink& sink, const std::atomic<bool>& stop,
                          SearchTag tag = 0);
