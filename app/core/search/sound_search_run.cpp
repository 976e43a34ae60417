/*
 * Runs one sound search on the caller's thread, posts its SearchDone and also returns it. Search
 * opens the input through OpenSearchInput, makes the matcher from the registry entry, gets the
 * learnt samples and attaches them to the matcher. It then builds the learnt list and sets
 * thresholds or starts a score recording. ReadBlocks feeds blocks to the matcher or the recorder
 * and turns finds into SearchEvents. The Worker holds the request, sink and stop flag by
 * reference, so they must outlive RunSoundSearch. SoundRequestFor builds a request from saved
 * settings and an input path.
 */
#include "sound_search.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <system_error>
#include <string>
#include <vector>

#include "block_level.h"
#include "learnt_samples_data.h"
#include "matcher_registry.h"
#include "search_input.h"
#include "standard_detector.h"
#include "sound_matcher.h"

namespace {

// Lives only for one Run call; it owns the input reader, the matcher and the learnt list, and
// shares the learnt samples with the matcher.
class Worker {
public:
    Worker(const SoundSearchRequest& request, ISearchSink& sink, const std::atomic<bool>& stop, SearchTag tag)
        : m_request(request), m_sink(sink), m_stop(stop), m_tag(tag) {}

    SearchDone Run() {
        SearchDone done;
        // Out-of-memory and thread-start failures become InitFailed results; the what() text is
        // appended to the reason of a thread failure.
        try {
            done = Search();
        } catch (const std::bad_alloc&) {  // an event list that cannot grow
            done = End(SearchEnd::InitFailed, "out of memory");
        } catch (const std::system_error& error) {  // the decoding thread could not start
            done = End(SearchEnd::InitFailed, std::string("a thread could not be started: ") + error.what());
        }
        // Stamped here, not in End, so caught failures carry the tag and learnt count too; the
        // count is 0 when learning never ran.
        done.tag = m_tag;
        done.learntCount = unsigned(m_learnt.size());
        m_sink.PostDone(done);
        return done;
    }

private:
    static SearchDone End(SearchEnd end, std::string reason = {}) {
        SearchDone done;
        done.end = end;
        done.reason = std::move(reason);
        return done;
    }
    // A relaxed load is enough because the flag only asks the loop to stop and guards no other
    // data.
    bool Stopping() const { return m_stop.load(std::memory_order_relaxed); }

    SearchDone Search() {
        const SoundSearchRequest& request = m_request;
        // Entries come from the prepared learnt set when one is given, otherwise from the sample
        // paths; zero ends the search before the input is opened.
        const std::size_t entries = request.learnt ? request.learnt->Statuses().size() : request.samplePaths.size();
        if (entries == 0) return End(SearchEnd::NoSamples, "no samples");

        std::string reason;
        InputOptions options;
        options.channel = request.channel;
        options.decodedRate = standard_detector::kSampleRate;
        options.maxSeconds = request.maxInputSeconds;
        options.maxSecondsNote = request.maxInputNote;
        m_input = OpenSearchInput(request.inputPath, options, reason);
        // A null reader means the input was refused, with the reason filled in by OpenSearchInput.
        if (!m_input) return End(SearchEnd::InputRefused, reason);
        // Posted before learning, so the progress range is known before any progress message.
        m_sink.PostInputInfo(
            {m_tag, m_input->ProgressRange(), m_input->ProgressPerSecond(), m_input->Rate(), m_input->Decoded()});

        IScoreRecorder* const recorder = request.recorder;
        // The registry entry for the requested matcher makes the matcher with the requested number
        // of match threads.
        m_matcher = MatcherEntryFor(request.matcher).makeMatcher(request.matchThreads);
        if (!m_matcher->Init(recorder != nullptr))
            return End(SearchEnd::InitFailed, "the detector could not be set up");

        const auto post = [this](SampleStatus status) {
            status.tag = m_tag;
            m_sink.PostSampleStatus(status);
        };
        // A null result is taken as a stop; each sample's status is posted with this run's tag as
        // it is decided.
        m_samples = SamplesForSearch(request.matcher, request, m_stop, post);
        if (!m_samples) return End(SearchEnd::Stopped);
        m_matcher->Attach(m_samples);
        // Overlapping finds are arbitrated unless the request asks to keep them.
        m_matcher->SetArbitration(!request.keepOverlaps);
        const CLearntSamples::Data& samples = m_samples->Inside();
        const unsigned liveRate = m_input->FeedFormat().nSamplesPerSec;
        // Built in pattern order, so m_learnt[i] describes matcher pattern i; seconds are
        // converted at the live feed rate and span comes from the matcher.
        for (std::size_t i = 0; i < samples.patterns.size(); ++i)
            m_learnt.push_back({samples.patterns[i].entry, samples.patterns[i].path,
                                samples.set->PatternSeconds(i, liveRate),
                                m_matcher->PatternSpan(static_cast<unsigned short>(i))});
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
        // Set after the thresholds and before the first block; a refusal ends the search as
        // InputRefused.
        if (!m_matcher->SetWaveParam(m_input->FeedFormat()))
            return End(SearchEnd::InputRefused, "the matcher cannot read this input's format");
        return ReadBlocks();
    }

    // Per-sample thresholds are indexed by request entry, while patterns follow learning order, so
    // pattern i maps through m_learnt[i].entry. If entry 0 failed to learn, pattern 0 is entry 1
    // and takes own[1]. Missing values keep the global threshold.
    void SetSampleThresholds() {
        const auto& own = m_request.sampleThresholds;
        for (std::size_t i = 0; i < m_learnt.size(); ++i) {
            const auto entry = std::size_t(m_learnt[i].entry);
            if (entry < own.size() && own[entry])
                m_matcher->SetPatternThreshold(static_cast<unsigned short>(i), *own[entry]);
        }
    }

    // Sends the feed rate, frame size and rule, then one Pattern record per learnt pattern, each
    // with its span, in pattern order.
    void BeginRecording(IScoreRecorder& recorder) {
        m_matcher->SetThreshold(recorder.Floor(), m_request.coarseThreshold);
        const unsigned rate = m_input->FeedFormat().nSamplesPerSec;
        recorder.Begin(rate, m_matcher->SamplesPerFrame(rate), m_matcher->Rule());
        for (std::size_t i = 0; i < m_learnt.size(); ++i) {
            const auto pattern = static_cast<unsigned short>(i);
            recorder.Pattern({m_learnt[i].entry, m_learnt[i].path, m_matcher->PatternFrames(pattern),
                              m_matcher->PatternHold(pattern), m_learnt[i].seconds, m_learnt[i].span});
        }
    }

    SearchDone ReadBlocks() {
        for (;;) {
            // Checked before each block, so a stop takes effect within one block; finds from
            // blocks already fed are posted before Stopped is returned.
            if (Stopping()) {
                // However many threads match, the blocks fed keep their finds.
                if (m_matcher->CatchUp()) PostEvents(m_input->BlockEndSeconds());
                return End(SearchEnd::Stopped);
            }
            std::size_t n = 0;
            const unsigned char* block = m_input->NextBlock(n);
            // A null block ends the loop whether the input ended normally or early; EndedEarly
            // tells which.
            if (block == nullptr) break;
            m_sink.PostProgress(m_tag, m_input->ProgressPosition());
            // Progress and level go out for every block before matching, so the bar moves even
            // when a block yields no finds.
            m_sink.PostBlockLevel(m_tag, m_input->ProgressPosition(), BlockPeak(block, n));
            const std::uint32_t seconds = m_input->BlockEndSeconds();
            // With a recorder, scores go to it and no events are posted; otherwise Process returns
            // true when finds are waiting.
            if (IScoreRecorder* recorder = m_request.recorder)
                RecordBlock(*recorder, block, n, seconds);
            else if (m_matcher->Process(block, n))
                PostEvents(seconds);
        }
        // Flushes what the matcher held back at the end of input; FinishRecording plays that part
        // while recording.
        if (IScoreRecorder* recorder = m_request.recorder)
            m_matcher->FinishRecording(*recorder);
        else if (m_matcher->Finish())
            PostEvents(m_input->BlockEndSeconds());
        // The bar ends full even when the input ended early.
        if (m_input->ProgressPosition() < m_input->ProgressRange())
            m_sink.PostProgress(m_tag, m_input->ProgressRange());
        // An early end still counts as Finished, and carries the input's reason and incomplete
        // flag.
        if (m_input->EndedEarly()) {
            SearchDone done = End(SearchEnd::Finished, m_input->EndReason());
            done.endedEarly = true;
            done.incomplete = m_input->Incomplete();
            return done;
        }
        return End(SearchEnd::Finished);
    }

    // Every pattern may score in every frame.
    void RecordBlock(IScoreRecorder& recorder, const unsigned char* data, std::size_t bytes, std::uint32_t seconds) {
        const std::size_t align = m_input->FeedFormat().nBlockAlign;
        // The frame size lets the matcher split the block into whole frames; the pattern count
        // bounds how many scores a frame can give.
        m_matcher->RecordBlock(recorder, data, bytes, align, m_learnt.size());
        recorder.BlockEnd(m_input->FedFrames(), seconds);
    }

    // In the matcher's posting order, with the times it gives; sample
    // counts turn into the input's own frames.
    void PostEvents(std::uint32_t blockSeconds) {
        const unsigned rate = m_input->FeedFormat().nSamplesPerSec;
        // The list is reused across calls, so it is cleared first and holds only this call's
        // finds.
        m_finds.clear();
        m_matcher->TakeFinds(blockSeconds, rate, m_finds);
        for (const MatcherFind& find : m_finds) {
            SearchEvent event;
            event.tag = m_tag;
            event.patternIndex = find.pattern;
            event.seconds = find.seconds;
            // The matcher counts samples at the feed rate; InputFrameAt maps that count to a frame
            // at the input's own rate.
            event.endSample = m_input->InputFrameAt(find.endSample);
            event.sampleRate = m_input->Rate();
            event.channel = m_input->HeardChannel();
            event.score = find.score;
            // A pattern index past the learnt list leaves the sample fields at their defaults.
            if (event.patternIndex < m_learnt.size()) {
                const MatcherPattern& learnt = m_learnt[event.patternIndex];
                event.sampleEntry = learnt.entry;
                event.samplePath = learnt.path;
                event.patternSeconds = learnt.seconds;
            }
            // A find that reports a span overrides the learnt length: a span of 22050 at 44100 Hz
            // gives 0.5 s. A zero span or rate keeps the learnt seconds.
            if (find.span > 0 && rate > 0) event.patternSeconds = double(find.span) / rate;
            event.stretch = find.stretch;
            m_sink.PostEvent(event);
        }
    }

    // The request is held by reference and must outlive the Worker.
    const SoundSearchRequest& m_request;
    ISearchSink& m_sink;
    const std::atomic<bool>& m_stop;
    const SearchTag m_tag;
    std::unique_ptr<IInputReader> m_input;
    // Shared with the matcher through Attach; m_learnt is copied out of it.
    std::shared_ptr<const CLearntSamples> m_samples;
    std::unique_ptr<ISoundMatcher> m_matcher;
    std::vector<MatcherPattern> m_learnt;  // in learning order
    std::vector<MatcherFind> m_finds;
};

}  // namespace

SearchDone RunSoundSearch(const SoundSearchRequest& request, ISearchSink& sink, const std::atomic<bool>& stop,
                          SearchTag tag) {
    return Worker(request, sink, stop, tag).Run();
}

// Copies only these settings fields; the recorder, learnt set and input limits keep what the
// SoundSearchRequest constructor gives them.
SoundSearchRequest SoundRequestFor(const SoundSearchSettings& settings, const std::string& input) {
    SoundSearchRequest search(input);
    search.samplePaths = settings.samples;
    search.threshold = settings.threshold;
    search.sampleThresholds = settings.sampleThresholds;
    search.coarseThreshold = settings.coarseThreshold;
    search.matcher = settings.matcher;
    search.keepOverlaps = settings.keepOverlaps;
    search.channel = settings.channel;
    return search;
}
