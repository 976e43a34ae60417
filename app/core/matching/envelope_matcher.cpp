// The envelope matcher: Motifscan in the standard configuration, attaching
// the patterns learnt for it (envelope_set.cpp); finds posted in the reverse of the detector's
// order, all stamped with the end of the block they were found in. With
// more than one thread (and no score recording) the filters run on a
// thread of their own and the patterns are matched beside them
// (CParallelMatcher): the same finds, some blocks later.
#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include "envelope_matcher.h"
#include "learnt_samples_data.h"
#include "parallel_matcher.h"
#include "sound_matcher.h"
#include "standard_detector.h"

namespace {

class CEnvelopeMatcher final : public ISoundMatcher {
public:
    explicit CEnvelopeMatcher(unsigned threads) : m_threads(threads) {}

    bool Init(bool recording) override {
        m_recording = recording;
        return standard_detector::Init(m_detector, !recording) != 0;
    }

    // The patterns go to the detector shared, not copied.
    void Attach(std::shared_ptr<const CLearntSamples> samples) override {
        m_samples = std::move(samples);
        m_detector.AttachPatterns(LearntAs<CEnvelopeSet>(*m_samples).Patterns());
    }

    void SetThreshold(float match, float coarse) override {
        m_detector.SetThreshold(match, coarse);
        m_threshold = match;
        m_coarse = coarse;
        m_own.clear();
    }
    void SetPatternThreshold(unsigned short pattern, float match) override {
        m_detector.SetPatternThreshold(pattern, match);
        if (pattern >= m_own.size()) m_own.resize(std::size_t(pattern) + 1);
        m_own[pattern] = match;
    }
    bool SetWaveParam(const tWAVEFORMATEX& format) override {
        m_detector.SetWaveParam(format);
        m_liveRate = format.nSamplesPerSec;
        if (m_threads > 1 && !m_recording && m_samples) {
            m_parallel.reset(new CParallelMatcher(
                int(m_threads), [this](std::uint64_t block, const std::vector<CParallelMatcher::Event>& events) {
                    for (auto e = events.rbegin(); e != events.rend(); ++e)
                        m_waiting.push_back({block, {e->pattern, 0, e->endSample, std::sqrt(e->score)}});
                }));
            // Should the threads not start, the one detector does the work.
            const CPatternSet& patterns = LearntAs<CEnvelopeSet>(*m_samples).Patterns();
            if (!m_parallel->Start(patterns, m_threshold, m_coarse, m_own, format)) m_parallel.reset();
        }
        return true;
    }

    // Threaded, every block may bring finds of earlier blocks, and
    // TakeFinds after it tells this block's time.
    bool Process(const unsigned char* data, std::size_t byteCount) override {
        if (!m_parallel) return m_detector.Process(data, int(byteCount)) != 0;
        m_parallel->Feed(data, int(byteCount), m_blocks++);
        return true;
    }
    bool Finish() override {
        if (m_parallel) m_parallel->Finish();
        return !m_waiting.empty();
    }
    bool CatchUp() override { return Finish(); }  // the groups under way, matched

    void TakeFinds(std::uint32_t blockSeconds, unsigned, std::vector<MatcherFind>& out) override {
        if (m_parallel) {
            while (m_blockSeconds.size() < m_blocks) m_blockSeconds.push_back(blockSeconds);
            for (Waiting& w : m_waiting) {
                w.find.seconds = m_blockSeconds[std::size_t(w.block)];
                out.push_back(w.find);
            }
            m_waiting.clear();
            return;
        }
        const unsigned short count = m_detector.GetEventCount();
        for (int k = int(count) - 1; k >= 0; --k) {
            const auto index = static_cast<unsigned short>(k);
            MatcherFind find;
            find.pattern = m_detector.GetEvent(index);
            find.seconds = blockSeconds;
            find.endSample = m_detector.GetEventSampleCount(index);
            find.score = std::sqrt(m_detector.GetEventScore(index));
            out.push_back(find);
        }
        m_detector.ClearEventList();
    }

    int PatternFrames(unsigned short pattern) const override { return m_detector.GetPatternFrameCount(pattern); }
    int PatternHold(unsigned short pattern) const override { return PatternFrames(pattern) + 2; }
    int SamplesPerFrame(unsigned liveRate) const override { return standard_detector::SamplesPerFrame(liveRate); }
    ReplayRule Rule() const override {
        ReplayRule rule;
        rule.key = CMotifscan::MatchThresholdSq;
        rule.passes = CMotifscan::PassesMatch;
        rule.shown = [](float score) { return std::sqrt(score); };
        rule.ownSeconds = false;
        rule.scoreName = "cosine";
        return rule;
    }

    // Every pattern may score in every frame: the block goes in pieces of so
    // few frames that their events always fit the 16-bit event count.
    void RecordBlock(IScoreRecorder& recorder, const unsigned char* data, std::size_t bytes, std::size_t blockAlign,
                     std::size_t patterns) override {
        const std::size_t frames = 65535 / std::max<std::size_t>(1, patterns);
        const std::size_t piece = frames * std::size_t(SamplesPerFrame(m_liveRate)) * blockAlign;
        for (std::size_t at = 0; at < bytes; at += piece) {
            m_detector.Process(data + at, int(std::min(piece, bytes - at)));
            const unsigned short count = m_detector.GetEventCount();
            for (unsigned short k = 0; k < count; ++k)
                recorder.Score(m_detector.GetEvent(k), m_detector.GetEventSampleCount(k), m_detector.GetEventScore(k),
                               true);
            m_detector.ClearEventList();
        }
    }
    void FinishRecording(IScoreRecorder&) override {}

private:
    struct Waiting {
        std::uint64_t block;  // the block it was found in
        MatcherFind find;
    };

    const unsigned m_threads;
    bool m_recording = false;
    std::shared_ptr<const CLearntSamples> m_samples;
    CMotifscan m_detector;
    unsigned m_liveRate = standard_detector::kSampleRate;
    float m_threshold = 0.7f, m_coarse = 0.2f;
    std::vector<std::optional<float>> m_own;  // thresholds of single patterns
    std::unique_ptr<CParallelMatcher> m_parallel;
    std::uint64_t m_blocks = 0;                 // fed to m_parallel
    std::vector<std::uint32_t> m_blockSeconds;  // of each block fed
    std::deque<Waiting> m_waiting;
};

}  // namespace

std::unique_ptr<ISoundMatcher> MakeEnvelopeMatcher(unsigned threads) {
    return std::make_unique<CEnvelopeMatcher>(threads);
}
