/*
 * Makes the job each batch thread uses to search one input to its end, then the next. MakeInputJob
 * picks the kind of job from the request: CSoundJob drives RunSoundSearch with itself as the sink,
 * while CToneJob wraps RunToneSearch. Both hand progress on as data bytes read of the input's data
 * bytes, with its bytes per second. Both derive audioSeconds as data bytes divided by bytes per
 * second.
 */
#include "input_jobs.h"

#include <algorithm>

#include "sound_search.h"
#include "tone_search.h"

namespace {

// A sound search on the batch's thread: passes progress on, keeps the rows
// and the end.
class CSoundJob final : public IInputJob, private ISearchSink {
public:
    CSoundJob(const BatchRequest& request, std::shared_ptr<const CLearntSamples> learnt, unsigned matchThreads)
        : m_request(request), m_learnt(std::move(learnt)), m_matchThreads(std::max(1u, matchThreads)) {}

    InputResult Search(const std::string& input, const InputProgress& progress) override {
        // The job is reused for every input of its thread, so the result, info and progress
        // pointer from the previous input are reset here. m_progress points at the caller's
        // callback only for the duration of this call.
        m_result = InputResult();
        m_input = input;
        m_progress = &progress;
        m_info = InputInfo();
        SoundSearchRequest request = SoundRequestFor(m_request, input);
        // The samples come only from the batch's shared learnt set, so no input learns them again.
        request.samplePaths.clear();  // learnt once for the batch
        request.learnt = m_learnt;
        request.matchThreads = m_matchThreads;
        request.endWhenNothingLearnt = true;
        // m_never is the stop flag and is never set.
        RunSoundSearch(request, *this, m_never);
        m_progress = nullptr;
        return std::move(m_result);
    }

private:
    void PostInputInfo(const InputInfo& info) override {
        m_info = info;
        // For example, 88200000 data bytes at 176400 bytes per second give 500 s. A rate of 0
        // leaves audioSeconds at 0.
        if (info.bytesPerSecond) m_result.audioSeconds = double(info.dataBytes) / info.bytesPerSecond;
    }
    void PostSampleStatus(const SampleStatus&) override {}  // the batch reported them once
    void PostProgress(SearchTag, std::uint64_t position) override {
        // The range and rate come from the last PostInputInfo; before one arrives, both are 0.
        if (*m_progress) (*m_progress)(position, m_info.dataBytes, m_info.bytesPerSecond);
    }
    void PostEvent(const SearchEvent& event) override { m_result.sound.push_back(SoundRowFromEvent(event, m_input)); }
    void PostDone(const SearchDone& done) override {
        m_result.searched = done.end == SearchEnd::Finished;
        m_result.incomplete = done.incomplete;
        // An unfinished search with no reason of its own still reports why it was not searched; a
        // finished one keeps any warning.
        m_result.reason = done.reason.empty() && !m_result.searched ? "search ended" : done.reason;
    }

    const BatchRequest& m_request;
    std::shared_ptr<const CLearntSamples> m_learnt;
    const unsigned m_matchThreads;
    const std::atomic<bool> m_never{false};  // a batch searches every input to its end
    const InputProgress* m_progress = nullptr;
    std::string m_input;
    InputInfo m_info;
    InputResult m_result;
};

class CToneJob final : public IInputJob {
public:
    explicit CToneJob(const BatchRequest& request) : m_request(request) {}

    InputResult Search(const std::string& input, const InputProgress& progress) override {
        std::uint32_t bytesPerSecond = 0;
        ToneSearchRequest request;
        request.inputPath = input;
        request.codes = m_request.codes;
        request.threshold = m_request.threshold;
        request.profile = m_request.profile;
        request.reportDigits = m_request.digits;
        request.channel = m_request.channel;
        // The rate is captured by reference, so progress before the input opens reports a rate of
        // 0.
        request.onInputOpened = [&](std::uint32_t rate) { bytesPerSecond = rate; };
        const ToneSearchResult found = RunToneSearch(request, [&](std::uint64_t position, std::uint64_t range) {
            if (progress) progress(position, range, bytesPerSecond);
        });
        InputResult result;
        result.searched = found.ok;
        result.reason = found.reason;
        result.incomplete = found.incomplete;
        if (bytesPerSecond) result.audioSeconds = double(found.dataBytes) / bytesPerSecond;
        result.tones = ToneRowsFromResult(found, input);
        return result;
    }

private:
    const BatchRequest& m_request;
};

}  // namespace

std::unique_ptr<IInputJob> MakeInputJob(const BatchRequest& request, std::shared_ptr<const CLearntSamples> learnt,
                                        unsigned matchThreads) {
    // Any kind other than Tones gets a sound job; a tone job ignores `learnt` and `matchThreads`.
    if (request.kind == BatchRequest::Kind::Tones) return std::make_unique<CToneJob>(request);
    return std::make_unique<CSoundJob>(request, std::move(learnt), matchThreads);
}
