// The spectral matcher: Specmatch with its default features, attaching the
// templates learnt for it (spectral_set.cpp); finds posted in time order,
// each stamped with its own end time (they arrive up to a block late).
// Unless the search keeps overlaps, finds of different samples pass the
// arbiter (find_arbiter.h), which holds each one until no later find can
// overlap it: the longest template's span longer.
#include <algorithm>
#include <memory>
#include <vector>

#include "find_queue.h"
#include "learnt_samples_data.h"
#include "part_threads.h"
#include "sound_matcher.h"
#include "spectral_matcher.h"

namespace {

// Recording, every hop's score of every template comes from the engine's
// score sink; each waits for its successor's to tell whether it is a local
// maximum, as the engine's own decision does.
class CSpectralMatcher final : public ISoundMatcher, private ISpecScoreSink {
public:
    explicit CSpectralMatcher(unsigned threads) : m_threads(threads) {}

    bool Init(bool recording) override {
        if (m_match.Init(SpecConfig{}) == 0) return false;
        m_recording = recording;
        if (recording) m_match.SetScoreSink(this);
        if (m_threads > 1) {
            // Fewer helpers than asked when threads cannot start; none: one thread.
            m_helpers = std::make_unique<CPartThreads>(m_threads - 1);
            if (m_helpers->Helpers() > 0) m_match.SetParallel(m_helpers.get(), m_helpers->Helpers() + 1);
        }
        return true;
    }

    // The templates go to the matcher shared, not copied.
    void Attach(std::shared_ptr<const CLearntSamples> samples) override {
        m_samples = std::move(samples);
        const CSpecTemplateSet& templates = LearntAs<CSpectralSet>(*m_samples).Templates();
        m_match.AttachTemplates(templates);
        m_spans.clear();
        for (std::size_t i = 0; i < templates.TemplateCount(); ++i) m_spans.push_back(templates.TemplateSpanSamples(i));
        m_finds.SetLongestSpan(m_spans.empty() ? 0 : *std::max_element(m_spans.begin(), m_spans.end()));
    }
    void SetArbitration(bool on) override { m_finds.SetArbitration(on); }
    std::uint64_t PatternSpan(unsigned short pattern) const override {
        return pattern < m_spans.size() ? m_spans[pattern] : 0;
    }

    // Recording, `match` is the recorder's floor and the engine finds
    // nothing itself: no correlation passes a threshold above 1.
    void SetThreshold(float match, float) override {
        m_floor = match;
        m_match.SetThreshold(m_recording ? 2.0f : match);
    }
    void SetPatternThreshold(unsigned short pattern, float match) override { m_match.SetThreshold(pattern, match); }
    bool SetWaveParam(const tWAVEFORMATEX& format) override {
        m_lanes.assign(m_recording ? m_match.TemplateCount() : 0, Lane{});
        return m_match.SetWaveParam(format) != 0;
    }

    bool Process(const unsigned char* data, std::size_t byteCount) override {
        m_match.Process(data, byteCount);
        // Every find ending here or earlier has been handed over: the
        // samples gathered for the next block, and the frame whose
        // successor has not been scored, come after it.
        const SpecConfig& c = m_match.Config();
        const std::uint64_t lag = std::uint64_t(c.blockFrames + 1) * c.hop + c.frameSize;
        const std::uint64_t fed = m_match.SamplesFed();
        Drain(fed > lag ? fed - lag : 0, false);
        return m_finds.HasReady();
    }
    bool Finish() override {
        m_match.Flush();
        Drain(0, true);
        return m_finds.HasReady();
    }
    // Its threads finish each block before Process returns; the arbiter
    // decides what it holds from the finds it has.
    bool CatchUp() override {
        Drain(0, true);
        return m_finds.HasReady();
    }

    void TakeFinds(std::uint32_t, unsigned liveRate, std::vector<MatcherFind>& out) override {
        m_finds.Take(liveRate, out);
    }

    int PatternFrames(unsigned short pattern) const override { return int(m_match.TemplateFrames(pattern)); }
    int PatternHold(unsigned short pattern) const override { return PatternFrames(pattern); }
    int SamplesPerFrame(unsigned) const override { return int(m_match.Config().hop); }
    ReplayRule Rule() const override { return m_finds.Rule(CSpecMatch::PassesThreshold, "correlation"); }
    void RecordBlock(IScoreRecorder& recorder, const unsigned char* data, std::size_t bytes, std::size_t,
                     std::size_t) override {
        m_match.Process(data, bytes);
        HandOn(recorder);
    }
    void FinishRecording(IScoreRecorder& recorder) override {
        m_match.Flush();
        HandOn(recorder);
        for (std::size_t i = 0; i < m_lanes.size(); ++i)
            if (m_lanes[i].hasPending) Decide(recorder, i, -1.0f);
    }

private:
    struct Lane {
        std::vector<float> scores;  // from the engine, not yet handed on
        std::uint64_t first = 0;    // the frame of scores[0]
        float before = 0.0f;        // r(t - 1)
        float pending = 0.0f;       // r(t), waiting for r(t + 1)
        std::uint64_t pendingFrame = 0;
        bool hasPending = false;
    };

    // The engine's finds to the ready list, through the arbiter unless
    // overlaps are kept; `all` at the end of the input.
    void Drain(std::uint64_t settled, bool all) {
        for (std::size_t i = 0; i < m_match.GetFindCount(); ++i) {
            const SpecFind f = m_match.GetFind(i);
            MatcherFind find;
            find.pattern = f.index;
            find.endSample = f.endSample;
            find.score = f.score;
            const std::uint64_t span = PatternSpan(f.index);
            m_finds.Add(f.endSample > span ? f.endSample - span : 0, find);
        }
        m_match.ClearFinds();
        m_finds.Release(settled, all);
    }

    // From the threads that score the templates, each its own lanes.
    void Scores(unsigned short index, std::uint64_t firstFrame, const float* scores, std::size_t count) override {
        Lane& lane = m_lanes[index];
        if (lane.scores.empty()) lane.first = firstFrame;
        lane.scores.insert(lane.scores.end(), scores, scores + count);
    }

    void HandOn(IScoreRecorder& recorder) {
        for (std::size_t i = 0; i < m_lanes.size(); ++i) {
            Lane& lane = m_lanes[i];
            for (std::size_t k = 0; k < lane.scores.size(); ++k) {
                if (lane.hasPending) {
                    Decide(recorder, i, lane.scores[k]);
                    lane.before = lane.pending;
                }
                lane.pending = lane.scores[k];
                lane.pendingFrame = lane.first + k;
                lane.hasPending = true;
            }
            lane.scores.clear();
        }
    }

    // Template i's pending frame, now that the next score is known.
    void Decide(IScoreRecorder& recorder, std::size_t i, float next) {
        const Lane& lane = m_lanes[i];
        if (lane.pending < m_floor) return;
        const SpecConfig& c = m_match.Config();
        recorder.Score(static_cast<unsigned short>(i), lane.pendingFrame * c.hop + c.frameSize, lane.pending,
                       CSpecMatch::IsPeak(lane.before, lane.pending, next));
    }

    unsigned m_threads;
    bool m_recording = false;
    std::vector<std::uint64_t> m_spans;  // per template, in input samples
    CFindQueue m_finds;
    float m_floor = 0.0f;
    std::vector<Lane> m_lanes;                        // recording: one per template
    std::shared_ptr<const CLearntSamples> m_samples;  // the list; m_match shares its templates
    std::unique_ptr<CPartThreads> m_helpers;          // declared first: outlives m_match, which uses it
    CSpecMatch m_match;
};

}  // namespace

std::unique_ptr<ISoundMatcher> MakeSpectralMatcher(unsigned threads) {
    return std::make_unique<CSpectralMatcher>(threads);
}
