/*
 * Runs one sound search on its worker thread from the RunState it shares with the controlling
 * CSoundSearch. Search opens the input, builds and initialises the matcher, learns the samples,
 * and then either sets the match thresholds or starts a score recording. ReadBlocks then feeds
 * each block to the matcher or the recorder and turns the matcher's finds into SearchEvents. Every
 * path, including an out-of-memory throw, comes back to Run, which stamps the tag and learnt
 * count, clears the running flag and posts the SearchDone.
 */
#include "search_worker.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "block_level.h"
#include "search_input.h"
#include "standard_detector.h"
#include "sound_matcher.h"

namespace {

// Lives for one Run call on the search thread and owns the input, the matcher and the learnt list;
// only m_run is shared with other threads.
class Worker {
public:
    Worker(std::shared_ptr<CSoundSearch::RunState> run, ISearchSink& sink)
        : m_run(std::move(run)), m_sink(sink) {}

    void Run() {
        SearchDone done;
        // Only std::bad_alloc is turned into a SearchDone here.
        try {
            done = Search();
        } catch (const std::bad_alloc&) {  // an event list that cannot grow
            done = End(SearchEnd::InitFailed, "out of memory");
        }
        // Tag and learnt count are set here, not in End, so that every path, the caught one
        // included, carries them; the count is 0 if learning never ran.
        done.tag = m_run->tag;
        done.learntCount = unsigned(m_learnt.size());
        // Cleared before PostDone is called, so IsRunning already reads false by the time the done
        // message goes out.
        m_run->running.store(false);
        m_sink.PostDone(done);
    }

private:
    // Carries only the end kind and the reason; Run fills in the rest.
    static SearchDone End(SearchEnd end, std::string reason = {}) {
        SearchDone done;
        done.end = end;
        done.reason = std::move(reason);
        return done;
    }
    // A relaxed load is enough because the flag only asks the loop to stop and guards no other
    // data.
    bool Stopping() const { return m_run->stop.load(std::memory_order_relaxed); }

    SearchDone Search() {
        const SoundSearchRequest& request = m_run->request;
        // Counts the requested entries from the prepared learnt set when one is given, otherwise
        // from the sample paths; zero ends the search before the input is opened.
        const std::size_t entries = request.learnt ? request.learnt->Statuses().size() : request.samplePaths.size();
        if (entries == 0) return End(SearchEnd::NoSamples, "no samples");

        std::string reason;
        InputOptions options;
        options.channel = request.channel;
        options.decodedRate = standard_detector::kSampleRate;
        options.maxSeconds = request.maxInputSeconds;
        options.maxSecondsNote = request.maxInputNote;
        if (!m_input.Open(request.inputPath, options, reason))
            return End(SearchEnd::InputRefused, reason);
        // Posted before learning, so the progress range is known before any progress message.
        m_sink.PostInputInfo({m_run->tag, m_input.ProgressRange(), m_input.ProgressPerSecond(), m_input.Rate(),
                              m_input.Decoded()});

        IScoreRecorder* const recorder = request.recorder;
        m_matcher = MakeSoundMatcher(request.matcher, request.matchThreads);
        // Init is told whether scores are being recorded; a false result ends the search as
        // InitFailed.
        if (!m_matcher->Init(recorder != nullptr))
            return End(SearchEnd::InitFailed, "the detector could not be set up");

        const auto post = [this](SampleStatus status) {
            status.tag = m_run->tag;
            m_sink.PostSampleStatus(status);
        };
        // Learn fills m_learnt in learning order at the feed rate and posts each sample's status
        // with this run's tag; a false return is taken as a stop.
        if (!m_matcher->Learn(request, m_run->stop, post, m_input.FeedFormat().nSamplesPerSec, m_learnt))
            return End(SearchEnd::Stopped);
        // When endWhenNothingLearnt is unset, an empty learnt list still goes on to read the
        // input.
        if (m_learnt.empty() && request.endWhenNothingLearnt)
            return End(SearchEnd::NothingLearnt, "no sample could be learnt");

        if (recorder) {
            // While recording, the recorder's floor takes the place of the request's threshold,
            // and per-sample thresholds are not applied.
            BeginRecording(*recorder);
        } else {
            m_matcher->SetThreshold(request.threshold, request.coarseThreshold);
            SetSampleThresholds();
        }
        // Comes after the thresholds and before the first block; a refusal ends the search as
        // InputRefused.
        if (!m_matcher->SetWaveParam(m_input.FeedFormat()))
            return End(SearchEnd::InputRefused, "the matcher cannot read this input's format");
        return ReadBlocks();
    }

    // Per-sample thresholds are indexed by request entry, while matcher patterns follow learning
    // order, so pattern i maps through m_learnt[i].entry. For example, if entry 0 failed to learn,
    // pattern 0 is entry 1 and takes own[1]. Entries with no value, or past the list, keep the
    // global threshold.
    void SetSampleThresholds() {
        const auto& own = m_run->request.sampleThresholds;
        for (std::size_t i = 0; i < m_learnt.size(); ++i) {
            const auto entry = std::size_t(m_learnt[i].entry);
            if (entry < own.size() && own[entry])
                m_matcher->SetPatternThreshold(static_cast<unsigned short>(i), *own[entry]);
        }
    }

    // Sends one Pattern record per learnt pattern in pattern order, so the recorder's pattern i is
    // the matcher's pattern i.
    void BeginRecording(IScoreRecorder& recorder) {
        m_matcher->SetThreshold(recorder.Floor(), m_run->request.coarseThreshold);
        const unsigned rate = m_input.FeedFormat().nSamplesPerSec;
        recorder.Begin(rate, m_matcher->SamplesPerFrame(rate), m_matcher->Rule());
        for (std::size_t i = 0; i < m_learnt.size(); ++i) {
            const auto pattern = static_cast<unsigned short>(i);
            recorder.Pattern({m_learnt[i].entry, m_learnt[i].path, m_matcher->PatternFrames(pattern),
                              m_matcher->PatternHold(pattern), m_learnt[i].seconds});
        }
    }

    SearchDone ReadBlocks() {
        for (;;) {
            // Checked before each block, so a stop takes effect within one block; finds from
            // blocks already fed are posted before Stopped is returned.
            if (Stopping()) {
                // However many threads match, the blocks fed keep their finds.
                if (m_matcher->CatchUp()) PostEvents(m_input.BlockEndSeconds());
                return End(SearchEnd::Stopped);
            }
            std::size_t n = 0;
            const unsigned char* block = m_input.NextBlock(n);
            // A null block ends the loop whether the input ended normally or early; EndedEarly
            // tells which.
            if (block == nullptr) break;
            m_sink.PostProgress(m_run->tag, m_input.ProgressPosition());
            // Progress and level go out for every block before matching, so the bar moves even
            // when a block yields no finds.
            m_sink.PostBlockLevel(m_run->tag, m_input.ProgressPosition(), BlockPeak(block, n));
            const std::uint32_t seconds = m_input.BlockEndSeconds();
            // With a recorder, every block's scores go to it and no events are posted; otherwise
            // Process returns true when finds are waiting.
            if (IScoreRecorder* recorder = m_run->request.recorder)
                RecordBlock(*recorder, block, n, seconds);
            else if (m_matcher->Process(block, n))
                PostEvents(seconds);
        }
        // Lets the matcher flush what it held back at the end of input; FinishRecording plays that
        // part while recording.
        if (IScoreRecorder* recorder = m_run->request.recorder)
            m_matcher->FinishRecording(*recorder);
        else if (m_matcher->Finish())
            PostEvents(m_input.BlockEndSeconds());
        // The bar ends full even when the input ended early.
        if (m_input.ProgressPosition() < m_input.ProgressRange())
            m_sink.PostProgress(m_run->tag, m_input.ProgressRange());
        // An early end still counts as Finished, and carries the input's reason and incomplete
        // flag.
        if (m_input.EndedEarly()) {
            SearchDone done = End(SearchEnd::Finished, m_input.EndReason());
            done.endedEarly = true;
            done.incomplete = m_input.Incomplete();
            return done;
        }
        return End(SearchEnd::Finished);
    }

    // Every pattern may score in every frame.
    void RecordBlock(IScoreRecorder& recorder, const unsigned char* data, std::size_t bytes,
                     std::uint32_t seconds) {
        // The frame size lets the matcher cut the block into whole frames.
        const std::size_t align = m_input.FeedFormat().nBlockAlign;
        m_matcher->RecordBlock(recorder, data, bytes, align, m_learnt.size());
        recorder.BlockEnd(m_input.FedFrames(), seconds);
    }

    // In the matcher's posting order, with the times it gives; sample
    // counts turn into the input's own frames.
    void PostEvents(std::uint32_t blockSeconds) {
        const unsigned rate = m_input.FeedFormat().nSamplesPerSec;
        // The list is reused across calls, so it is cleared first and holds only this call's
        // finds.
        m_finds.clear();
        m_matcher->TakeFinds(blockSeconds, rate, m_finds);
        for (const MatcherFind& find : m_finds) {
            SearchEvent event;
            event.tag = m_run->tag;
            event.patternIndex = find.pattern;
            event.seconds = find.seconds;
            // The matcher counts samples at the feed rate; InputFrameAt maps that count to a frame
            // at the input's own rate.
            event.endSample = m_input.InputFrameAt(find.endSample);
            event.sampleRate = m_input.Rate();
            event.channel = m_input.HeardChannel();
            event.score = find.score;
            // A pattern index past the learnt list leaves the sample fields at their defaults.
            if (event.patternIndex < m_learnt.size()) {
                const MatcherPattern& learnt = m_learnt[event.patternIndex];
                event.sampleEntry = learnt.entry;
                event.samplePath = learnt.path;
                event.patternSeconds = learnt.seconds;
            }
            m_sink.PostEvent(event);
        }
    }

    // Holds the request, tag, stop flag and running flag; also held by the CSoundSearch that
    // started the thread.
    std::shared_ptr<CSoundSearch::RunState> m_run;
    ISearchSink& m_sink;
    CSearchInput m_input;
    std::unique_ptr<ISoundMatcher> m_matcher;
    std::vector<MatcherPattern> m_learnt;  // in learning order
    // Scratch list for PostEvents, kept between blocks.
    std::vector<MatcherFind> m_finds;
};

}  // namespace

// Thread entry point; the Worker lives on this thread's stack for the whole search.
void SearchThreadProc(std::shared_ptr<CSoundSearch::RunState> run, ISearchSink& sink) {
    Worker(std::move(run), sink).Run();
}
