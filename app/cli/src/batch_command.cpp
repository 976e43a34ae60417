/*
 * Turns the parsed command line into a batch search, runs it and maps its summary to the exit
 * status. RunBatchCommand completes the request from the options, appending an input list's paths.
 * It builds CCliObserver over the same inputs vector for warnings and progress, and runs
 * CBatchSearch with results on stdout. A signal guard surrounds Run only when writing to an output
 * directory. After Run, the observer's End closes the batch progress line before refusals and the
 * summary go to stderr.
 */
#include "batch_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include "abandon_on_signal.h"
#include "batch_progress.h"
#include "commands.h"
#include "progress_meter.h"
#include "text_input.h"

namespace {

// Reads the paths of an input list, one a line (a trailing CR dropped,
// empty lines skipped). False with the reason.
bool ReadInputList(const std::string& list, std::vector<std::string>& inputs, std::string& error) {
    std::string text;
    if (!ReadTextInput(list, true, text, error)) return false;
    for (std::string& input : ParseInputList(text)) inputs.push_back(std::move(input));
    return true;
}

// What the user sees while the batch runs: sample and input warnings, and
// progress (over the bytes of a single input; over a batch's inputs, those
// under way by the share read, however many run at once). The batch calls
// one method at a time, so the line is drawn by one caller at a time.
class CCliObserver final : public IBatchObserver {
public:
    CCliObserver(const CliOptions& options, const std::vector<std::string>& inputs, bool showProgress)
        : m_inputs(inputs), m_batch(options.batch), m_meter(showProgress),
          m_progress(m_batch ? inputs : std::vector<std::string>()) {
        if (m_batch) m_meter.Begin(0, 0);
    }

    void SampleLearnt(const SampleStatus& status) override {
        const std::string& why = status.learnt ? status.warning : status.reason;
        if (!why.empty()) m_meter.Note("warning: " + status.path + ": " + why);
    }
    void InputProgress(std::size_t index, std::uint64_t position, std::uint64_t range,
                       std::uint32_t bytesPerSecond) override {
        if (m_batch) {
            m_progress.Progress(index, position, range, bytesPerSecond);
            ShowBatch();
            return;
        }
        // A single input's meter begins on the first report, with that report's range and rate.
        // m_begun also keeps Finish from running when no report came.
        if (!m_begun) m_meter.Begin(range, bytesPerSecond);
        m_begun = true;
        m_meter.Update(position);
    }
    void InputDone(const InputOutcome& outcome) override {
        if (m_batch) {
            // Only searched inputs add audio seconds, so the meter counts audio only from inputs
            // actually searched.
            m_progress.Done(outcome.index, outcome.state == InputOutcome::State::Searched ? outcome.audioSeconds : 0.0);
            ShowBatch();
        } else if (m_begun) {
            m_meter.Finish();
        }
        // Refusals are left out here because they are printed once the run ends, by PrintSummary
        // or RunBatchCommand.
        if (outcome.state != InputOutcome::State::Refused && !outcome.reason.empty())
            m_meter.Note("warning: " + m_inputs[outcome.index] + ": " + outcome.reason);
    }
    void End() {
        if (m_batch) m_meter.Finish();
    }

private:
    void ShowBatch() {
        const std::string lead =
            std::to_string(m_progress.DoneCount()) + "/" + std::to_string(m_inputs.size()) + " inputs";
        m_meter.Update(m_progress.Fraction(), m_progress.AudioSeconds(), lead);
    }

    // Refers to request.inputs, which must stay unchanged while the observer lives.
    const std::vector<std::string>& m_inputs;
    bool m_batch;
    CProgressMeter m_meter;
    CBatchProgress m_progress;
    bool m_begun = false;
};

void PrintSummary(const BatchSummary& s, const std::vector<std::string>& inputs) {
    for (const InputOutcome& refusal : s.refusals)
        std::fprintf(stderr, "%s: %s\n", inputs[refusal.index].c_str(), refusal.reason.c_str());
    // Real-time factor: 3600 s of audio in 120 s of wall time prints 30.0x, and a zero wall time
    // prints 0.0x.
    const double speed = s.wallSeconds > 0.0 ? s.audioSeconds / s.wallSeconds : 0.0;
    std::fprintf(stderr,
                 "summary: inputs %zu, searched %zu, skipped %zu, refused %zu, incomplete %zu, detections %zu, "
                 "wall %.2f s, %.1fx real time\n",
                 inputs.size(), s.searched, s.skipped, s.refused, s.incomplete, s.detections, s.wallSeconds, speed);
}

}  // namespace

int RunBatchCommand(const CliOptions& options, BatchRequest request, bool showProgress) {
    request.inputs = options.inputs;
    std::string reason;
    // The parser refuses operands together with --inputs, so the list's paths become all the
    // inputs.
    if (!options.inputList.empty() && !ReadInputList(options.inputList, request.inputs, reason)) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 1;
    }
    request.format = options.format;
    request.outputDir = options.outputDir;
    request.resume = options.resume;
    // Each stdout row names its input only in a batch that has no output directory.
    request.inputFields = options.batch && options.outputDir.empty();
    // hardware_concurrency may return 0, hence the floor of one job.
    request.jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());

    CCliObserver observer(options, request.inputs, showProgress);
    CBatchSearch batch(request, observer);
    BatchSummary summary;
    if (request.outputDir.empty()) {
        summary = batch.Run(stdout);
    } else {
        // The guard lives only for Run; its destructor stops the waiting thread and restores the
        // signal mask.
        CAbandonOnSignal guard([&batch] { batch.Abandon(); });
        summary = batch.Run(stdout);
    }
    observer.End();

    if (summary.nothingLearnt) {
        std::fprintf(stderr, "harkling-cli: no sample could be learnt\n");
        return 1;
    }
    if (options.batch)
        PrintSummary(summary, request.inputs);
    else
        for (const InputOutcome& refusal : summary.refusals)
            std::fprintf(stderr, "%s: %s\n", request.inputs[refusal.index].c_str(), refusal.reason.c_str());
    // Example: refused 0 with incomplete 1 gives kExitIncomplete; refused 2 with nothing searched
    // or skipped gives 1; refused 1 with 3 searched gives 3.
    if (summary.refused == 0) return summary.incomplete == 0 && summary.samplesCut == 0 ? 0 : kExitIncomplete;
    return summary.searched + summary.skipped == 0 ? 1 : 3;
}
