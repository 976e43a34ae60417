#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "progress_meter.h"
#include "result_writers.h"
#include "sound_search.h"

namespace {

// The core's messages, handled on the spot on the worker thread.
class CCliSearchFace final : public ISearchSink {
public:
    explicit CCliSearchFace(bool showProgress) : m_meter(showProgress) {}

    void PostInputInfo(const InputInfo& info) override { m_meter.Begin(info.dataBytes, info.bytesPerSecond); }
    void PostSampleStatus(const SampleStatus& status) override {
        if (!status.learnt)
            std::fprintf(stderr, "warning: %s: %s\n", status.path.c_str(), status.reason.c_str());
    }
    void PostProgress(SearchTag, std::uint64_t position) override { m_meter.Update(position); }
    void PostEvent(const SearchEvent& e) override { m_rows.push_back(SoundRowFromEvent(e)); }
    void PostDone(const SearchDone& done) override {
        m_meter.Finish();
        m_done = done;
    }

    const SearchDone& Done() const { return m_done; }
    std::vector<SoundRow>& Rows() { return m_rows; }

private:
    CProgressMeter m_meter;
    std::vector<SoundRow> m_rows;
    SearchDone m_done;
};

}  // namespace

int RunSearchCommand(const CliOptions& options, bool showProgress) {
    CCliSearchFace face(showProgress);
    {
        CSoundSearch search(face);
        SoundSearchRequest request;
        request.inputPath = options.input;
        request.samplePaths = options.samples;
        request.threshold = options.threshold;
        request.coarseThreshold = options.coarse;
        request.matcher = options.matcher;
        request.endWhenNothingLearnt = true;
        search.Start(request);
        search.Wait();
    }
    const SearchDone& done = face.Done();
    switch (done.end) {
    case SearchEnd::Finished:
        if (!done.reason.empty())
            std::fprintf(stderr, "warning: %s: %s\n", options.input.c_str(), done.reason.c_str());
        CResultWriter(stdout, options.format).WriteSound(options.input, std::move(face.Rows()));
        return 0;
    case SearchEnd::InputRefused:
        std::fprintf(stderr, "%s: %s\n", options.input.c_str(), done.reason.c_str());
        return 1;
    default:
        std::fprintf(stderr, "harkling-cli: %s\n", done.reason.empty() ? "search ended" : done.reason.c_str());
        return 1;
    }
}
