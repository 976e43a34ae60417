#pragma once
// One input's search for a batch, run to its end on the calling thread's
// behalf, its detections gathered as rows. A job is made once per batch
// thread and searches that thread's inputs one after another.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch_search.h"
#include "learnt_samples.h"
#include "result_writers.h"

struct InputResult {
    bool searched = false;
    std::string reason;       // !searched: why; searched: a warning, or empty
    bool incomplete = false;  // searched, but not to the input's end (reason says where)
    double audioSeconds = 0.0;
    std::vector<SoundRow> sound;
    std::vector<ToneRow> tones;
};

// What a job tells while it searches, on its thread: data bytes read of
// `range`, with the input's bytes per second of sound.
using InputProgress = std::function<void(std::uint64_t position, std::uint64_t range, std::uint32_t bytesPerSecond)>;

class IInputJob {
public:
    virtual ~IInputJob() = default;
    virtual InputResult Search(const std::string& input, const InputProgress& progress) = 0;
};

// The request's kind of search with its codes or samples (`learnt`, learnt
// once for the batch) and thresholds; a sound search matches on
// `matchThreads` threads (SoundSearchRequest::matchThreads).
std::unique_ptr<IInputJob> MakeInputJob(const BatchRequest& request, std::shared_ptr<const CLearntSamples> learnt,
                                        unsigned matchThreads);
