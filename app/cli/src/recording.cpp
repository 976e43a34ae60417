/*
 * Runs one sound search of a single input into a caller's CScoreRecord and builds the
 * option-derived pieces that tune, plot and search share. CRecordingFace is the sink the search
 * posts to. Input info starts the progress meter and progress positions move it. Sample statuses
 * become warnings, at most once per sample path across calls, through the caller's `warned` set.
 * The done message finishes the meter and is kept, so RunRecording can turn it into an exit
 * status. The other functions read only CliOptions and print any problem on stderr.
 */
#include "recording.h"

#include <cstdio>

#include "commands.h"
#include "matcher_memory.h"
#include "progress_meter.h"
#include "sound_search.h"

namespace {

// Sample warnings and progress on stderr; keeps the end.
class CRecordingFace final : public ISearchSink {
public:
    // `warned` is held by reference, so the caller's set must outlive the face and collects paths
    // across several RunRecording calls.
    CRecordingFace(bool showProgress, std::set<std::string>& warned) : m_meter(showProgress), m_warned(warned) {}

    // The meter is sized by the input's data bytes, so each later PostProgress position is a byte
    // offset within that range.
    void PostInputInfo(const InputInfo& info) override { m_meter.Begin(info.dataBytes, info.bytesPerSecond); }
    void PostSampleStatus(const SampleStatus& status) override {
        // Sticky: once any sample status reports a cut, this stays true, and RunRecording then
        // returns kExitIncomplete even if the search itself finished whole.
        m_samplesCut = m_samplesCut || status.cut;
        // A learnt sample shows its warning; a sample not learnt shows the reason it was not. An
        // empty string means nothing to say.
        const std::string& why = status.learnt ? status.warning : status.reason;
        // The emptiness test comes first, so a sample with nothing to say is not marked as warned.
        // insert().second is true only for a path not yet in the set.
        if (!why.empty() && m_warned.insert(status.path).second)
            std::fprintf(stderr, "warning: %s: %s\n", status.path.c_str(), why.c_str());
    }
    void PostProgress(SearchTag, std::uint64_t position) override { m_meter.Update(position); }
    void PostEvent(const SearchEvent&) override {}
    // The meter ends its line before the result is stored, so any warning RunRecording prints
    // afterwards starts on a fresh line.
    void PostDone(const SearchDone& done) override {
        m_meter.Finish();
        m_done = done;
    }
    const SearchDone& Done() const { return m_done; }
    bool SamplesCut() const { return m_samplesCut; }

private:
    CProgressMeter m_meter;
    std::set<std::string>& m_warned;
    SearchDone m_done;
    bool m_samplesCut = false;
};

}  // namespace

int RunRecording(const CliOptions& options, const std::string& input, CScoreRecord& record, bool showProgress,
                 std::set<std::string>& warned) {
    CRecordingFace face(showProgress, warned);
    SoundSearchRequest request = SoundRequestFor(SoundRequestOf(options), input);
    request.endWhenNothingLearnt = true;
    request.recorder = &record;
    const std::atomic<bool> never{false};  // tuning reads the whole input
    RunSoundSearch(request, face, never);
    const SearchDone& done = face.Done();
    // A finished search can still carry a reason, which is printed as a warning. Damage reported
    // by the search or by any sample gives kExitIncomplete; otherwise 0.
    if (done.end == SearchEnd::Finished) {
        if (!done.reason.empty()) std::fprintf(stderr, "warning: %s: %s\n", input.c_str(), done.reason.c_str());
        return done.incomplete || face.SamplesCut() ? kExitIncomplete : 0;
    }
    // A refused input is named in the message. Any other end gets the program's prefix, with
    // "search ended" when no reason was given.
    if (done.end == SearchEnd::InputRefused)
        std::fprintf(stderr, "%s: %s\n", input.c_str(), done.reason.c_str());
    else
        std::fprintf(stderr, "harkling-cli: %s\n", done.reason.empty() ? "search ended" : done.reason.c_str());
    return 1;
}

BatchRequest SoundRequestOf(const CliOptions& options) {
    BatchRequest request;
    request.kind = BatchRequest::Kind::Sound;
    request.samples = options.samples;
    request.threshold = options.threshold;
    request.coarseThreshold = options.coarse;
    request.matcher = options.matcher;
    request.keepOverlaps = options.keepOverlaps;
    request.channel = options.channel;
    return request;
}

void WarnAboutSampleMemory(const CliOptions& options) {
    // An empty string from SampleMemoryWarning means the sample count fits the matcher, so nothing
    // is printed.
    const std::string warning = SampleMemoryWarning(options.matcher, options.samples.size());
    if (!warning.empty()) std::fprintf(stderr, "warning: %s\n", warning.c_str());
}

std::string MatcherNote(const CliOptions& options) {
    // The first kind in MatcherKinds counts as the standard matcher and gets no note.
    if (options.matcher == MatcherKinds().front()) return "";
    return " (" + std::string(MatcherName(options.matcher)) + " matcher)";
}

int SampleThresholdsOf(const CliOptions& options, std::vector<std::optional<float>>& thresholds) {
    std::vector<SampleThreshold> given;
    std::string error;
    // On a read failure, 1 is returned and `thresholds` is left as it was.
    if (!options.thresholdsFile.empty() && !ReadSampleThresholds(options.thresholdsFile, given, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Command-line entries are appended after the file's entries, so a --threshold-for for the
    // same path comes later and wins.
    given.insert(given.end(), options.thresholdFor.begin(), options.thresholdFor.end());
    std::vector<std::string> unused;
    thresholds = ThresholdsForSamples(options.samples, given, &unused);
    for (const std::string& path : unused)
        std::fprintf(stderr, "warning: %s: a threshold is given for it, but it is not among the samples\n",
                     path.c_str());
    return 0;
}
