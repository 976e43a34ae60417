// The landmark matcher: Landmark with its default configuration, attaching
// the samples learnt for it (landmark_set.cpp). Each find carries its own
// span (the sample as placed, at its stretch) and is stamped with its own
// end time; finds arrive a sample's length and some seconds late, and are
// posted in the order the library hands them over.
//
// Unless the search keeps overlaps, finds of different samples pass the
// arbiter (find_arbiter.h), each with its own span; the library says up to
// where its finds are all in.
//
// Recording, the library runs at the recorder's floor and every find is a
// recorded score that can find at any threshold up to it: the library's
// only threshold-dependent rule is score >= threshold, so replaying these
// at a threshold (and arbitrating them, as the search does) gives exactly
// what a search at it finds.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "find_queue.h"
#include "landmark_matcher.h"
#include "learnt_samples_data.h"
#include "part_threads.h"
#include "sound_matcher.h"

namespace {

// The core's helper threads, lent to the library's frame analysis.
class CLandmarkThreads final : public ILandmarkParallel {
public:
    explicit CLandmarkThreads(unsigned helpers) : m_threads(helpers) {}
    void Run(unsigned parts, void (*work)(void* ctx, unsigned part), void* ctx) override {
        m_threads.Run(parts, work, ctx);
    }

private:
    CPartThreads m_threads;
};

class CLandmarkMatcher final : public ISoundMatcher {
public:
    explicit CLandmarkMatcher(unsigned threads) : m_threads(threads) {}

    bool Init(bool recording) override {
        if (m_match.Init(LandmarkConfig{}) == 0) return false;
        m_recording = recording;
        if (m_threads > 1) {
            m_helpers = std::make_unique<CLandmarkThreads>(m_threads - 1);
            m_match.SetParallel(m_helpers.get(), m_threads);
        }
        return true;
    }

    void Attach(std::shared_ptr<const CLearntSamples> samples) override {
        m_samples = std::move(samples);
        m_match.AttachSamples(LearntAs<CLandmarkLearntSet>(*m_samples).Samples());
        std::uint64_t longest = 0;
        for (std::size_t i = 0; i < m_match.SampleCount(); ++i)
            longest = std::max(longest, m_match.SampleSpanSamples(i));
        // Finds span up to the longest sample played 1.5 % slower.
        m_finds.SetLongestSpan(std::uint64_t(std::ceil(double(longest) * 1.015)) + 1);
    }
    void SetArbitration(bool on) override { m_finds.SetArbitration(on); }
    std::uint64_t PatternSpan(unsigned short pattern) const override { return m_match.SampleSpanSamples(pattern); }

    // Recording, `match` is the recorder's floor.
    void SetThreshold(float match, float) override { m_match.SetThreshold(match); }
    void SetPatternThreshold(unsigned short pattern, float match) override { m_match.SetThreshold(pattern, match); }
    bool SetWaveParam(const tWAVEFORMATEX& format) override {
        m_rate = format.nSamplesPerSec;
        return m_match.SetWaveParam(format) != 0;
    }

    bool Process(const unsigned char* data, std::size_t byteCount) override {
        m_match.Process(data, byteCount);
        Drain(false);
        return m_finds.HasReady();
    }
    bool Finish() override {
        m_match.Flush();
        Drain(true);
        return m_finds.HasReady();
    }
    // Its threads finish each block before Process returns; the arbiter
    // decides what it holds from the finds it has.
    bool CatchUp() override {
        Drain(true);
        return m_finds.HasReady();
    }

    void TakeFinds(std::uint32_t, unsigned liveRate, std::vector<MatcherFind>& out) override {
        m_finds.Take(liveRate, out);
    }

    // A recorded score is a whole find: its "frame" is its end sample, and
    // the next find of the sample may end right after it.
    int PatternFrames(unsigned short pattern) const override { return int(m_match.SampleSpanSamples(pattern)); }
    int PatternHold(unsigned short) const override { return 1; }
    int SamplesPerFrame(unsigned) const override { return 1; }
    ReplayRule Rule() const override { return m_finds.Rule(CLandmarkMatch::PassesThreshold, "checked correlation"); }
    void RecordBlock(IScoreRecorder& recorder, const unsigned char* data, std::size_t bytes, std::size_t,
                     std::size_t) override {
        m_match.Process(data, bytes);
        HandOn(recorder);
    }
    void FinishRecording(IScoreRecorder& recorder) override {
        m_match.Flush();
        HandOn(recorder);
    }

private:
    // The library's finds to the ready list, through the arbiter unless
    // overlaps are kept; `all` at the end of the input.
    void Drain(bool all) {
        for (std::size_t i = 0; i < m_match.GetFindCount(); ++i) {
            const LandmarkFind f = m_match.GetFind(i);
            MatcherFind find;
            find.pattern = f.index;
            find.endSample = f.endSample;
            find.score = f.score;
            find.span = f.endSample - f.startSample;
            find.stretch = f.stretch;
            m_finds.Add(f.startSample, find);
        }
        m_match.ClearFinds();
        m_finds.Release(m_match.SettledSamples(), all);
    }

    void HandOn(IScoreRecorder& recorder) {
        for (std::size_t i = 0; i < m_match.GetFindCount(); ++i) {
            const LandmarkFind f = m_match.GetFind(i);
            const std::uint64_t span = f.endSample - f.startSample;
            recorder.Placed(f.index, f.endSample, f.score, span, m_rate ? double(span) / m_rate : 0.0, f.stretch);
        }
        m_match.ClearFinds();
    }

    unsigned m_threads;
    bool m_recording = false;
    CFindQueue m_finds;
    unsigned m_rate = 0;
    std::shared_ptr<const CLearntSamples> m_samples;  // the list; m_match shares its index
    std::unique_ptr<CLandmarkThreads> m_helpers;      // declared first: outlives m_match, which uses it
    CLandmarkMatch m_match;
};

}  // namespace

std::unique_ptr<ISoundMatcher> MakeLandmarkMatcher(unsigned threads) {
    return std::make_unique<CLandmarkMatcher>(threads);
}
