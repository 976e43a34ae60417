#include "batch_search.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include "batch_record.h"
#include "input_jobs.h"
#include "learnt_samples.h"
#include "result_files.h"

struct CBatchSearch::Shared {
    CResultFiles files;
};

namespace {

using State = InputOutcome::State;

// One run: the threads' common state. Every member below `lock` is guarded by it.
class CBatchRun {
public:
    CBatchRun(const BatchRequest& request, IBatchObserver& observer, CResultFiles& files, std::FILE* out,
              std::shared_ptr<const CLearntSamples> learnt)
        : m_request(request), m_observer(observer), m_files(files), m_learnt(std::move(learnt)),
          m_writer(out, request.format, request.inputFields), m_slots(request.inputs.size()),
          m_outcomes(request.inputs.size()) {}

    void Work(unsigned matchThreads) {
        const std::unique_ptr<IInputJob> job = MakeInputJob(m_request, m_learnt, matchThreads);
        for (;;) {
            const std::size_t index = m_next.fetch_add(1);
            if (index >= m_request.inputs.size()) return;
            InputOutcome outcome = SearchOne(*job, index);
            std::lock_guard<std::mutex> lock(m_lock);
            m_outcomes[index] = outcome;
            m_observer.InputDone(outcome);
        }
    }

    BatchSummary Summary() const {
        BatchSummary summary;
        for (const InputOutcome& o : m_outcomes) {
            switch (o.state) {
            case State::Searched:
                ++summary.searched;
                summary.detections += o.detections;
                summary.audioSeconds += o.audioSeconds;
                break;
            case State::Skipped: ++summary.skipped; break;
            case State::Refused:
                ++summary.refused;
                summary.refusals.push_back(o);
                break;
            }
            if (o.state != State::Refused && o.incomplete) ++summary.incomplete;
        }
        return summary;
    }

private:
    InputOutcome SearchOne(IInputJob& job, std::size_t index) {
        const std::string& input = m_request.inputs[index];
        InputOutcome outcome;
        outcome.index = index;
        const bool toFolder = !m_request.outputDir.empty();
        const std::string resultPath = toFolder ? BatchResultPath(m_request.outputDir, input, m_request.format) : "";
        const std::string record = toFolder ? BatchRecord(m_request, input) : "";
        std::string incomplete;
        if (toFolder && m_request.resume && ResultIsCurrent(resultPath, record, incomplete)) {
            outcome.state = State::Skipped;
            outcome.incomplete = !incomplete.empty();
            outcome.reason = incomplete;
            Deliver(index, std::nullopt);
            return outcome;
        }
        // The result's name (and its record's) before the search: a name
        // the file system cannot take wastes no hours.
        if (toFolder && !CheckOutputPath(resultPath, ".done", true, outcome.reason)) {
            MarkRefused(resultPath, record, outcome.reason);
            return outcome;
        }

        InputResult result =
            job.Search(input, [this, index](std::uint64_t position, std::uint64_t range, std::uint32_t bytesPerSecond) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_observer.InputProgress(index, position, range, bytesPerSecond);
            });
        outcome.reason = result.reason;
        outcome.incomplete = result.incomplete;
        outcome.audioSeconds = result.audioSeconds;
        outcome.detections = result.sound.size() + result.tones.size();
        outcome.state = result.searched ? State::Searched : State::Refused;
        if (!result.searched) {
            if (toFolder) MarkRefused(resultPath, record, outcome.reason);
            Deliver(index, std::nullopt);
            return outcome;
        }
        if (!toFolder) {
            Deliver(index, std::move(result));
            return outcome;
        }
        std::string reason;
        if (!WriteResultFile(input, result, resultPath, record, reason)) {
            outcome.state = State::Refused;
            outcome.reason = reason;
            MarkRefused(resultPath, record, reason);
        }
        return outcome;
    }

    // The result under a temporary name, renamed; then its record with the
    // result's stamp (and where reading stopped). The old record goes first,
    // so no record ever vouches for a result it did not see.
    bool WriteResultFile(const std::string& input, InputResult& result, const std::string& resultPath,
                         const std::string& record, std::string& reason) {
        ::unlink(RecordPath(resultPath).c_str());
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* memory = ::open_memstream(&text, &size);
        if (!memory) {
            reason = "out of memory";
            return false;
        }
        {
            CResultWriter writer(memory, m_request.format);
            Write(writer, input, result);
        }
        std::fclose(memory);
        const std::string rendered(text, size);
        std::free(text);
        const std::string stamped = record + ResultStamp(rendered);
        return m_files.WriteWhole(resultPath, rendered, reason) &&
               m_files.WriteWhole(RecordPath(resultPath),
                                  result.incomplete ? IncompleteRecord(stamped, result.reason) : stamped, reason);
    }

    // An input refused now: an older record of it must not stand as current
    // (--resume would skip it, merge.sh would merge its result). Its record
    // says refused; the old result file, if any, stays for the user to see.
    void MarkRefused(const std::string& resultPath, const std::string& record, const std::string& reason) {
        std::string ignored;
        if (::access(RecordPath(resultPath).c_str(), F_OK) != 0 && ::access(resultPath.c_str(), F_OK) != 0 &&
            !CheckOutputPath(resultPath, ".done", true, ignored))
            return;  // no name to write it under
        m_files.WriteWhole(RecordPath(resultPath), RefusedRecord(record, reason), ignored);
    }

    void Write(CResultWriter& writer, const std::string& input, InputResult& result) {
        if (m_request.kind == BatchRequest::Kind::Tones)
            writer.WriteTones(input, result.tones);
        else
            writer.WriteSound(input, std::move(result.sound));
    }

    // Stream output in input order: a finished input waits for those before it.
    void Deliver(std::size_t index, std::optional<InputResult> result) {
        if (!m_request.outputDir.empty()) return;
        std::lock_guard<std::mutex> lock(m_lock);
        m_slots[index] = Slot{true, std::move(result)};
        for (; m_written < m_slots.size() && m_slots[m_written].ready; ++m_written) {
            Slot& slot = m_slots[m_written];
            if (slot.result) Write(m_writer, m_request.inputs[m_written], *slot.result);
            slot.result.reset();
        }
    }

    struct Slot {
        bool ready = false;
        std::optional<InputResult> result;
    };

    const BatchRequest& m_request;
    IBatchObserver& m_observer;
    CResultFiles& m_files;
    std::shared_ptr<const CLearntSamples> m_learnt;
    std::atomic<std::size_t> m_next{0};

    std::mutex m_lock;
    CResultWriter m_writer;
    std::vector<Slot> m_slots;
    std::size_t m_written = 0;
    std::vector<InputOutcome> m_outcomes;
};

}  // namespace

CBatchSearch::CBatchSearch(const BatchRequest& request, IBatchObserver& observer)
    : m_request(request), m_observer(observer), m_shared(std::make_unique<Shared>()) {}

CBatchSearch::~CBatchSearch() = default;

BatchSummary CBatchSearch::Run(std::FILE* out) {
    const auto start = std::chrono::steady_clock::now();
    const auto finish = [start](BatchSummary summary) {
        summary.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return summary;
    };
    // Learnt once here for the request's matcher; every input and thread
    // attaches the same patterns.
    std::shared_ptr<const CLearntSamples> learnt;
    if (m_request.kind == BatchRequest::Kind::Sound) {
        learnt = CLearntSamples::Learn(
            m_request.matcher, m_request.samples, nullptr,
            [this](const SampleStatus& status) { m_observer.SampleLearnt(status); }, m_request.channel,
            std::max(1u, m_request.jobs));
        if (learnt->LearntCount() == 0) {
            BatchSummary nothing;
            nothing.nothingLearnt = true;
            return finish(nothing);
        }
    }
    std::size_t samplesCut = 0;
    if (learnt)
        for (const SampleStatus& status : learnt->Statuses()) samplesCut += status.cut ? 1 : 0;
    CBatchRun run(m_request, m_observer, m_shared->files, out, std::move(learnt));
    // One thread per job while inputs last; with fewer inputs than jobs, the
    // jobs left over match on the input threads (the same results).
    const unsigned jobs = std::max(1u, m_request.jobs);
    const auto threads = unsigned(std::max<std::size_t>(1, std::min<std::size_t>(jobs, m_request.inputs.size())));
    const auto matchThreads = [&](unsigned t) { return jobs / threads + (t < jobs % threads ? 1 : 0); };
    // A helper that cannot start leaves its inputs to the threads that run:
    // every thread takes the next input left.
    std::vector<std::thread> helpers;
    try {
        for (unsigned t = 1; t < threads; ++t) helpers.emplace_back([&run, n = matchThreads(t)] { run.Work(n); });
    } catch (const std::system_error&) {}
    run.Work(matchThreads(0));
    for (std::thread& helper : helpers) helper.join();
    BatchSummary summary = run.Summary();
    summary.samplesCut = samplesCut;
    return finish(summary);
}

void CBatchSearch::Abandon() { m_shared->files.Abandon(); }
