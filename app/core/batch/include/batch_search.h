#pragma once
// Searches many inputs in one run: the sound search (one set of samples) or
// the tone search over every input, `jobs` inputs at a time, each input one
// unit of work. With fewer inputs than jobs, the jobs left over match the
// patterns of the inputs under way (SoundSearchRequest::matchThreads).
//
// Results, per input:
//  - with an output folder, each input's results go to a file of their own
//    (BatchResultPath: the folder, then the input's absolute path with "."
//    and ".." resolved by name, then the format's extension), written under a
//    temporary name ("NAME.XXXXXX.part") and renamed when complete. Beside it
//    "NAME.done" records what produced it (the input, the command, samples
//    with size and modification time, thresholds, codes, format), written the
//    same way after the result. With `resume`, an input whose result file and
//    .done record exist and whose record equals the current one is skipped;
//    otherwise it is searched again and both files replaced. The record of
//    an input not read to its end (InputOutcome::incomplete) ends with that
//    reason, and a resumed run that skips it reports it incomplete again.
//  - without a folder, all results go to one stream in input order (whatever
//    the number of jobs), through one CResultWriter; `inputFields` names the
//    input in every row.
// A refused input (cannot be opened, wrong format, unwritable result) is
// reported with its reason and never stops the others. With `jobs` > 1 the
// results are the same, byte for byte, as with one job.
//
// Samples are learnt once per run, before the first input (see
// CLearntSamples); a run in which no sample can be learnt searches nothing.
//
//   BatchRequest request;
//   request.inputs = {"/a/1.wav", "/a/2.wav"};
//   request.samples = {"/s/bell.wav"};
//   request.outputDir = "results";
//   CBatchSearch batch(request, observer);
//   BatchSummary summary = batch.Run(stdout);

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "channel_choice.h"
#include "result_writers.h"
#include "search_messages.h"
#include "sound_search.h"

// A run's settings: those of the sound search (SoundSearchSettings, whose
// threshold is the tone threshold too and whose channel both searches
// hear), the tone search's, and the run's own.
struct BatchRequest : SoundSearchSettings {
    enum class Kind { Sound, Tones };
    Kind kind = Kind::Sound;
    std::vector<std::string> inputs;
    // Tone search.
    std::vector<std::string> codes{kDefaultToneCode};
    bool digits = false;
    ToneProfile profile = ToneProfile::Exact;

    OutputFormat format = OutputFormat::Lines;
    std::string outputDir;     // empty: results to the stream given to Run
    bool inputFields = false;  // stream only: name the input in every row
    bool resume = false;       // output folder only
    unsigned jobs = 1;         // inputs searched at once, at least 1
};

struct InputOutcome {
    enum class State { Searched, Skipped, Refused };
    std::size_t index = 0;  // in BatchRequest::inputs
    State state = State::Refused;
    std::string reason;  // Refused: why; Searched: a warning, or empty
    // Searched (or Skipped, when its result was made so) but not to the
    // end: decoding stopped at damage; `reason` says where.
    bool incomplete = false;
    std::size_t detections = 0;
    double audioSeconds = 0.0;  // of the input's data
};

struct BatchSummary {
    bool nothingLearnt = false;  // no input was searched because of it
    std::size_t searched = 0, skipped = 0, refused = 0;
    std::size_t incomplete = 0;          // of those searched or skipped
    std::size_t samplesCut = 0;          // samples shorter than their headers (SampleStatus::cut)
    std::vector<InputOutcome> refusals;  // in input order
    std::size_t detections = 0;
    double audioSeconds = 0.0;  // searched inputs only
    double wallSeconds = 0.0;
};

// What a batch reports while it runs. Called from the batch's threads, one
// call at a time (the batch serialises them).
class IBatchObserver {
public:
    virtual ~IBatchObserver() = default;
    // Once per sample, in list order, before the first input.
    virtual void SampleLearnt(const SampleStatus& /*status*/) {}
    // While input `index` is searched: data bytes read of `range`.
    virtual void InputProgress(std::size_t /*index*/, std::uint64_t /*position*/, std::uint64_t /*range*/,
                               std::uint32_t /*bytesPerSecond*/) {}
    // Once per input, in the order they end (with jobs > 1 not input order).
    virtual void InputDone(const InputOutcome& /*outcome*/) {}
};

// The result file of `input` in `folder` for `format` (see above).
std::string BatchResultPath(const std::string& folder, const std::string& input, OutputFormat format);

class CBatchSearch {
public:
    // Both must outlive this object.
    CBatchSearch(const BatchRequest& request, IBatchObserver& observer);
    ~CBatchSearch();
    CBatchSearch(const CBatchSearch&) = delete;
    CBatchSearch& operator=(const CBatchSearch&) = delete;

    // Searches every input; stream results go to `out`. Returns when all
    // inputs are done.
    BatchSummary Run(std::FILE* out);

    // From any thread, also a signal-handling one: deletes every temporary
    // result file and lets no new one be made or renamed, so a process about
    // to end leaves only complete results. Searches under way are not
    // stopped; the caller ends the process.
    void Abandon();

    struct Shared;

private:
    const BatchRequest& m_request;
    IBatchObserver& m_observer;
    std::unique_ptr<Shared> m_shared;
};
