/*
 * Runs one sound search on its worker thread. It opens the input, learns the samples or takes them
 * ready learnt, and picks one road: a score recorder, the parallel matcher, or the single
 * detector. It then reads the input block by block and posts progress, levels and events to the
 * sink. The RunState shared with the owner supplies the request and the stop flag, which is polled
 * before every block; Run ends by posting one SearchDone, also when memory runs out.
 */
#include "search_worker.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "block_level.h"
#include "input_data.h"
#include "learnt_samples_data.h"
#include "motifscan.h"
#include "parallel_matcher.h"
#include "standard_detector.h"

namespace {

// Which request entry a learnt pattern came from, so results name it even
// when earlier entries were refused.
struct LearntPattern {
    int entry;
    std::string path;
    double seconds;  // span in the input
};

class Worker {
public:
    Worker(std::shared_ptr<CSoundSearch::RunState> run, ISearchSink& sink)
        : m_run(std::move(run)), m_sink(sink) {}

    void Run() {
        SearchDone done;
        try {
            // A bad_alloc from any step, including one the parallel matcher rethrows from a slice,
            // becomes InitFailed. The tag and learnt count are filled in here for every outcome.
            done = Search();
        } catch (const std::bad_alloc&) {  // an event list that cannot grow
            done = End(SearchEnd::InitFailed, "out of memory");
        }
        done.tag = m_run->tag;
        done.learntCount = unsigned(m_learnt.size());
        // Running is cleared before PostDone, so an owner that handles the done message already
        // sees the search as not running.
        m_run->running.store(false);
        m_sink.PostDone(done);
    }

private:
    static SearchDone End(SearchEnd end, std::string reason = {}) {
        SearchDone done;
        done.end = end;
        done.reason = std::move(reason);
        return done;
    }
    bool Stopping() const { return m_run->stop.load(std::memory_order_relaxed); }

    SearchDone Search() {
        const SoundSearchRequest& request = m_run->request;
        // The number of entries comes from the learnt statuses when samples arrive learnt, else
        // from the paths; zero ends the search before the input is even opened.
        const std::size_t entries = request.learnt ? request.learnt->Statuses().size() : request.samplePaths.size();
        if (entries == 0) return End(SearchEnd::NoSamples, "no samples");

        std::string reason;
        if (!m_input.Open(request.inputPath, reason))
            return End(SearchEnd::InputRefused, reason);
        m_sink.PostInputInfo({m_run->tag, m_input.DataBytes(), m_input.BytesPerSecond(),
                              m_input.Format().nSamplesPerSec});

        IScoreRecorder* const recorder = m_run->request.recorder;
        if (standard_detector::Init(m_detector, recorder == nullptr) == 0)
            return End(SearchEnd::InitFailed, "the detector could not be set up");

        // Learn fails only when no learnt samples came back, which is reported as a stop.
        if (!Learn()) return End(SearchEnd::Stopped);
        Attach();
        // Without endWhenNothingLearnt the search goes on with no patterns, so the input is still
        // read and progress posted.
        if (m_learnt.empty() && request.endWhenNothingLearnt)
            return End(SearchEnd::NothingLearnt, "no sample could be learnt");

        if (recorder) {
            BeginRecording(*recorder);
        } else if (request.matchThreads > 1) {
            m_parallel.reset(new CParallelMatcher(
                request.matchThreads,
                [this](std::uint64_t seconds, const std::vector<CParallelMatcher::Event>& events) {
                    PostEvents(std::uint32_t(seconds), events);
                }));
            if (!m_parallel->Start(m_samples->Inside().set, request.threshold, request.coarseThreshold,
                                   PatternThresholds(), m_input.Format()))
                return End(SearchEnd::InitFailed, "the detector could not be set up");
        } else {
            m_detector.SetThreshold(request.threshold, request.coarseThreshold);
            const std::vector<std::optional<float>> own = PatternThresholds();
            for (std::size_t i = 0; i < own.size(); ++i)
                if (own[i]) m_detector.SetPatternThreshold(static_cast<unsigned short>(i), *own[i]);
        }
        m_detector.SetWaveParam(m_input.Format());
        return ReadBlocks();
    }

    // The request's thresholds of single entries, by pattern index.
    std::vector<std::optional<float>> PatternThresholds() const {
        const auto& own = m_run->request.sampleThresholds;
        // Refused entries leave gaps, so pattern i maps to m_learnt[i].entry. For example, with
        // entry 1 refused, pattern 1 takes sampleThresholds[2]; entries past the vector's end stay
        // unset and use the common threshold.
        std::vector<std::optional<float>> byPattern(m_learnt.size());
        for (std::size_t i = 0; i < m_learnt.size(); ++i) {
            const auto entry = std::size_t(m_learnt[i].entry);
            if (entry < own.size()) byPattern[i] = own[entry];
        }
        return byPattern;
    }

    void BeginRecording(IScoreRecorder& recorder) {
        // Recording lowers the match threshold to the recorder's floor, so scores below the search
        // threshold are reported as well.
        m_detector.SetThreshold(recorder.Floor(), m_run->request.coarseThreshold);
        const unsigned rate = m_input.Format().nSamplesPerSec;
        recorder.Begin(rate, standard_detector::SamplesPerFrame(rate));
        // Each pattern is announced in pattern order, with the frame count the detector holds for
        // it.
        for (std::size_t i = 0; i < m_learnt.size(); ++i)
            recorder.Pattern({m_learnt[i].entry, m_learnt[i].path,
                              m_detector.GetPatternFrameCount(static_cast<unsigned short>(i)), m_learnt[i].seconds});
    }

    // Learns the request's list, entry by entry, unless the request brings
    // it learnt. False when a stop ended learning.
    bool Learn() {
        const SoundSearchRequest& request = m_run->request;
        const auto post = [this](SampleStatus status) {
            status.tag = m_run->tag;
            m_sink.PostSampleStatus(status);
        };
        if (request.learnt) {
            m_samples = request.learnt;
            // Ready learnt samples repost their stored statuses, stamped with this search's tag.
            for (const SampleStatus& status : m_samples->Statuses()) post(status);
        } else {
            m_samples = CLearntSamples::Learn(request.samplePaths, &m_run->stop, post);
        }
        return m_samples != nullptr;
    }

    // The learnt patterns go to the detector shared, not copied.
    void Attach() {
        const CLearntSamples::Data& samples = m_samples->Inside();
        // Both vectors share one order, so an m_learnt index equals the detector's pattern index,
        // which PostEvents relies on.
        m_detector.AttachPatterns(samples.set);
        for (const CLearntSamples::Data::Pattern& p : samples.patterns)
            m_learnt.push_back({p.entry, p.path,
                                standard_detector::PatternSeconds(p.keptMs, m_input.Format().nSamplesPerSec)});
    }

    SearchDone ReadBlocks() {
        const std::uint64_t bytesPerSecond = m_input.BytesPerSecond();
        // Left uninitialised: a lying header can ask for a huge block that the
        // file never fills, and untouched pages cost nothing.
        std::unique_ptr<unsigned char[]> block(new unsigned char[m_input.BlockBytes()]);
        for (;;) {
            if (Stopping()) {
                // Flushing on stop keeps the posted events the same as the single detector would
                // have posted up to this block.
                if (m_parallel) m_parallel->Finish();  // what one detector would have posted by now
                return End(SearchEnd::Stopped);
            }
            const std::size_t n = m_input.ReadBlock(block.get());
            if (n == 0) break;
            m_sink.PostProgress(m_run->tag, m_input.Consumed());
            m_sink.PostBlockLevel(m_run->tag, m_input.Consumed(), BlockPeak(block.get(), n));
            // Whole seconds, truncated: for example, an offset of 441000 bytes at 176400 bytes per
            // second gives 2.
            const auto seconds = std::uint32_t(m_input.TimeOffset() / bytesPerSecond);
            if (IScoreRecorder* recorder = m_run->request.recorder)
                RecordBlock(*recorder, block.get(), n, seconds);
            else if (m_parallel)
                m_parallel->Feed(block.get(), int(n), seconds);
            else if (m_detector.Process(block.get(), int(n)) != 0)
                PostEvents(seconds, TakeEvents());
        }
        // The groups still queued in the parallel matcher are matched and reported before the end
        // is posted.
        if (m_parallel) m_parallel->Finish();
        // The bar ends full even when the file ended before its data chunk did.
        if (m_input.Consumed() < m_input.DataBytes())
            m_sink.PostProgress(m_run->tag, m_input.DataBytes());
        if (m_input.EndedEarly())
            return End(SearchEnd::Finished, "the file ends before its data chunk does");
        return End(SearchEnd::Finished);
    }

    // Every pattern may score in every frame: the block goes in pieces of so
    // few frames that their events always fit the 16-bit event count.
    void RecordBlock(IScoreRecorder& recorder, const unsigned char* data, std::size_t bytes,
                     std::uint32_t seconds) {
        const std::size_t align = m_input.Format().nBlockAlign;
        // For example, with 10 patterns each piece spans 6553 frames, so at most 65530 events come
        // from one Process call. The piece's byte size is those frames times the samples per frame
        // times nBlockAlign.
        const std::size_t frames = 65535 / std::max<std::size_t>(1, m_learnt.size());
        const std::size_t piece =
            frames * std::size_t(standard_detector::SamplesPerFrame(m_input.Format().nSamplesPerSec)) * align;
        for (std::size_t at = 0; at < bytes; at += piece) {
            m_detector.Process(data + at, int(std::min(piece, bytes - at)));
            const unsigned short count = m_detector.GetEventCount();
            for (unsigned short k = 0; k < count; ++k)
                recorder.Score(m_detector.GetEvent(k), m_detector.GetEventSampleCount(k),
                               m_detector.GetEventScore(k));
            m_detector.ClearEventList();
        }
        // The block end is given in sample frames consumed (bytes divided by nBlockAlign) together
        // with the block's seconds.
        recorder.BlockEnd(m_input.Consumed() / align, seconds);
    }

    std::vector<CParallelMatcher::Event> TakeEvents() {
        std::vector<CParallelMatcher::Event> events;
        // The events are copied in the detector's order and then cleared, so the next block's list
        // starts empty.
        for (unsigned short k = 0; k < m_detector.GetEventCount(); ++k)
            events.push_back({m_detector.GetEvent(k), m_detector.GetEventSampleCount(k), m_detector.GetEventScore(k)});
        m_detector.ClearEventList();
        return events;
    }

    // In the reverse of the detector's order, all stamped with the block end.
    void PostEvents(std::uint32_t seconds, const std::vector<CParallelMatcher::Event>& events) {
        // Each event carries the square root of the raw score. A pattern index beyond m_learnt
        // leaves the entry, path and length fields at their defaults.
        for (auto found = events.rbegin(); found != events.rend(); ++found) {
            SearchEvent event;
            event.tag = m_run->tag;
            event.patternIndex = found->pattern;
            event.seconds = seconds;
            event.endSample = found->endSample;
            event.sampleRate = m_input.Format().nSamplesPerSec;
            event.score = std::sqrt(found->score);
            if (event.patternIndex < m_learnt.size()) {
                const LearntPattern& learnt = m_learnt[event.patternIndex];
                event.sampleEntry = learnt.entry;
                event.samplePath = learnt.path;
                event.patternSeconds = learnt.seconds;
            }
            m_sink.PostEvent(event);
        }
    }

    std::shared_ptr<CSoundSearch::RunState> m_run;
    ISearchSink& m_sink;
    CInputData m_input;
    std::shared_ptr<const CLearntSamples> m_samples;
    CMotifscan m_detector;
    std::unique_ptr<CParallelMatcher> m_parallel;  // matching on several threads
    std::vector<LearntPattern> m_learnt;
};

}  // namespace

void SearchThreadProc(std::shared_ptr<CSoundSearch::RunState> run, ISearchSink& sink) {
    // The Worker lives only for this call, and with it the detectors and the input.
    Worker(std::move(run), sink).Run();
}
