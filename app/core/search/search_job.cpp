/*
 * Runs one search at a time on a thread of its own. Launch stops and joins any previous search,
 * makes a shared Run holding a new tag, a stop flag and a running flag, and starts the search body
 * on a new thread. The worker wraps the owner's sink in a CJobSink, which clears `running` just
 * before the last message. The owner reaches the worker only through the Run: RequestStop sets its
 * stop flag, Wait joins the thread and drops it. A tone search is fitted to the sink's order of
 * messages by turning its first progress call into an InputInfo.
 */
#include "search_job.h"

#include <string>
#include <system_error>
#include <utility>

// Held through shared_ptr by both the job and the thread's lambda, so each keeps it alive.
struct CSearchJob::Run {
    SearchTag tag = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{true};
};

namespace {

// Hands every message on, and marks the search ended just before its last.
class CJobSink final : public ISearchSink {
public:
    CJobSink(ISearchSink& owner, std::atomic<bool>& running) : m_owner(owner), m_running(running) {}

    void PostInputInfo(const InputInfo& info) override { m_owner.PostInputInfo(info); }
    void PostSampleStatus(const SampleStatus& status) override { m_owner.PostSampleStatus(status); }
    void PostProgress(SearchTag tag, std::uint64_t position) override { m_owner.PostProgress(tag, position); }
    void PostBlockLevel(SearchTag tag, std::uint64_t position, float peak) override {
        m_owner.PostBlockLevel(tag, position, peak);
    }
    void PostEvent(const SearchEvent& event) override { m_owner.PostEvent(event); }
    // `running` is cleared before forwarding, so an owner reacting to the last message already
    // sees IsRunning false.
    void PostDone(const SearchDone& done) override {
        m_running.store(false);
        m_owner.PostDone(done);
    }
    void PostToneDone(SearchTag tag, const ToneSearchResult& result) override {
        m_running.store(false);
        m_owner.PostToneDone(tag, result);
    }

private:
    ISearchSink& m_owner;
    std::atomic<bool>& m_running;
};

}  // namespace

CSearchJob::CSearchJob(ISearchSink& sink) : m_sink(sink) {}

CSearchJob::~CSearchJob() { StopSearch(); }

SearchTag CSearchJob::Start(const SoundSearchRequest& request) {
    return Launch(
        [request, &sink = m_sink](Run& run) {
            CJobSink job(sink, run.running);
            RunSoundSearch(request, job, run.stop, run.tag);
        },
        [&sink = m_sink](SearchTag tag, const std::string& reason) {
            SearchDone done;
            done.tag = tag;
            done.end = SearchEnd::InitFailed;
            done.reason = reason;
            sink.PostDone(done);
        });
}

SearchTag CSearchJob::Start(const ToneSearchRequest& request) {
    return Launch(
        [tone = request, &sink = m_sink](Run& run) {
            CJobSink job(sink, run.running);
            ToneSearchRequest request = tone;
            // The job's stop flag replaces the request's, so StopSearch reaches the tone search.
            request.stop = &run.stop;
            std::uint32_t perSecond = 0;
            auto opened = std::move(request.onInputOpened);
            // Records the input's rate for the InputInfo, then still calls the caller's own
            // callback if one was set.
            request.onInputOpened = [&](std::uint32_t bytesPerSecond) {
                perSecond = bytesPerSecond;
                if (opened) opened(bytesPerSecond);
            };
            bool told = false;
            const ToneSearchResult result = RunToneSearch(request, [&](std::uint64_t position, std::uint64_t range) {
                // InputInfo is posted once, at the first progress call, because the range first
                // arrives there.
                if (!told) {
                    InputInfo info;
                    info.tag = run.tag;
                    info.dataBytes = range;
                    info.bytesPerSecond = perSecond;
                    job.PostInputInfo(info);
                    told = true;
                }
                job.PostProgress(run.tag, position);
            });
            job.PostToneDone(run.tag, result);
        },
        [&sink = m_sink](SearchTag tag, const std::string& reason) {
            ToneSearchResult result;
            result.reason = reason;
            sink.PostToneDone(tag, result);
        });
}

SearchTag CSearchJob::Launch(std::function<void(Run& run)> body,
                             const std::function<void(SearchTag, const std::string&)>& failed) {
    StopSearch();
    auto run = std::make_shared<Run>();
    run->tag = ++m_lastTag;
    // Set before the thread starts, so that a sink call on the worker may
    // RequestStop() without racing this assignment.
    m_run = run;
    try {
        m_thread = std::thread([run, body = std::move(body)] { body(*run); });
    } catch (const std::system_error& error) {
        // Clearing m_run keeps IsRunning false and RequestStop a no-op for a search that never
        // ran; its tag is still returned so the owner can match the failure message.
        m_run.reset();
        // Ended before it began: its one last message, from here.
        failed(run->tag, std::string("the search thread could not be started: ") + error.what());
        return run->tag;
    }
    return run->tag;
}

void CSearchJob::StopSearch() {
    RequestStop();
    Wait();
}

void CSearchJob::RequestStop() {
    if (m_run) m_run->stop.store(true);
}

void CSearchJob::Wait() {
    if (m_thread.joinable()) m_thread.join();
    // Dropped only after the join, so IsRunning turns false once the thread has surely ended.
    m_run.reset();
}

bool CSearchJob::IsRunning() const { return m_run && m_run->running.load(); }
