// The envelope matcher: Motifscan in the standard configuration, learning
// from the sample's stream; finds posted in the reverse of the detector's
// order, all stamped with the end of the block they were found in.
#include <algorithm>
#include <cmath>

#include "sample_learning.h"
#include "sound_matcher.h"
#include "standard_detector.h"

namespace {

class CEnvelopeMatcher final : public ISoundMatcher {
public:
    // Init is passed the negation of recording; a nonzero result counts as success.
    bool Init(bool recording) override { return standard_detector::Init(m_detector, !recording) != 0; }

    bool Learn(const std::string& path, const std::atomic<bool>& stop, std::string& reason) override {
        const SampleLearning learning = LearnSampleFile(m_detector, path, stop);
        // The kept milliseconds of the last learnt file are stored so that LastPatternSeconds can
        // convert them at the live rate.
        m_lastKeptMs = learning.keptMs;
        reason = learning.reason;
        return learning.learnt;
    }

    double LastPatternSeconds(unsigned liveRate) const override {
        return standard_detector::PatternSeconds(m_lastKeptMs, liveRate);
    }

    void SetThreshold(float match, float coarse) override { m_detector.SetThreshold(match, coarse); }
    void SetPatternThreshold(unsigned short pattern, float match) override {
        m_detector.SetPatternThreshold(pattern, match);
    }
    bool SetWaveParam(const tWAVEFORMATEX& format) override {
        m_detector.SetWaveParam(format);
        // The format is always accepted; its rate is stored for RecordBlock's piece size.
        m_liveRate = format.nSamplesPerSec;
        return true;
    }

    bool Process(const unsigned char* data, std::size_t byteCount) override {
        return m_detector.Process(data, int(byteCount)) != 0;
    }
    // Nothing is held back for the end of input, so there are never late finds.
    bool Finish() override { return false; }

    void TakeFinds(std::uint32_t blockSeconds, unsigned, std::vector<MatcherFind>& out) override {
        const unsigned short count = m_detector.GetEventCount();
        // Counts down from count minus one; an empty list skips the loop because k starts at -1.
        for (int k = int(count) - 1; k >= 0; --k) {
            const auto index = static_cast<unsigned short>(k);
            MatcherFind find;
            find.pattern = m_detector.GetEvent(index);
            // Every find carries the end time of its block, not a time of its own.
            find.seconds = blockSeconds;
            find.endSample = m_detector.GetEventSampleCount(index);
            // The detector's score is reported as its square root: 0.81 is posted as 0.9.
            find.score = std::sqrt(m_detector.GetEventScore(index));
            out.push_back(find);
        }
        // Cleared so that the next call sees only new events.
        m_detector.ClearEventList();
    }

    int PatternFrames(unsigned short pattern) const override { return m_detector.GetPatternFrameCount(pattern); }
    int SamplesPerFrame(unsigned liveRate) const override { return standard_detector::SamplesPerFrame(liveRate); }

    // Every pattern may score in every frame: the block goes in pieces of so
    // few frames that their events always fit the 16-bit event count.
    void RecordBlock(IScoreRecorder& recorder, const unsigned char* data, std::size_t bytes,
                     std::size_t blockAlign, std::size_t patterns) override {
        // For example, 3 patterns give 21845 frames per piece, so a piece yields at most 65535
        // events; zero patterns count as one.
        const std::size_t frames = 65535 / std::max<std::size_t>(1, patterns);
        // Piece bytes are frames times samples per frame times bytes per frame, so every piece
        // holds whole frames.
        const std::size_t piece = frames * std::size_t(SamplesPerFrame(m_liveRate)) * blockAlign;
        for (std::size_t at = 0; at < bytes; at += piece) {
            // The last piece takes whatever bytes are left.
            m_detector.Process(data + at, int(std::min(piece, bytes - at)));
            const unsigned short count = m_detector.GetEventCount();
            for (unsigned short k = 0; k < count; ++k)
                recorder.Score(m_detector.GetEvent(k), m_detector.GetEventSampleCount(k),
                               m_detector.GetEventScore(k));
            m_detector.ClearEventList();
        }
    }

private:
    CMotifscan m_detector;
    // Stays at the detector's rate until SetWaveParam gives the live one.
    unsigned m_liveRate = standard_detector::kSampleRate;
    std::int64_t m_lastKeptMs = 0;
};

}  // namespace

std::unique_ptr<ISoundMatcher> MakeEnvelopeMatcher() { return std::make_unique<CEnvelopeMatcher>(); }
