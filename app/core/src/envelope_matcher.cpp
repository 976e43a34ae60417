// The envelope matcher: Motifscan in the standard configuration, learning
// from the sample's stream; finds posted in the reverse of the detector's
// order, all stamped with the end of the block they were found in.
#include <cmath>

#include "sound_matcher.h"
#include "standard_detector.h"

namespace {

// Why the learner refused a recording the opener accepted: it measures the
// kept length its own way (whole milliseconds less a 5 ms margin).
std::string LearnRefusal(std::int64_t keptMs) {
    const std::int64_t least = std::int64_t(standard_detector::kMinSeconds) * 1000;
    const std::int64_t most = std::int64_t(standard_detector::kMaxSeconds) * 1000;
    if (keptMs < least)
        return "too short to learn: keeps " + std::to_string(keptMs) + " ms, needs " + std::to_string(least);
    if (keptMs > most)
        return "too long to learn: keeps " + std::to_string(keptMs) + " ms, at most " + std::to_string(most);
    return "cannot be learnt";
}

class CEnvelopeMatcher final : public ISoundMatcher {
public:
    bool Init() override { return standard_detector::Init(m_detector) != 0; }

    bool Learn(CIHarklingStream& stream, std::uint32_t size, const tWAVEFORMATEX& format,
               std::string& reason) override {
        m_lastKeptMs = standard_detector::KeptMilliseconds(size, format);
        if (m_detector.AddPattern16bit(&stream, format, 0) == 0) {
            reason = LearnRefusal(m_lastKeptMs);
            return false;
        }
        return true;
    }

    double LastPatternSeconds(unsigned liveRate) const override {
        return standard_detector::PatternSeconds(m_lastKeptMs, liveRate);
    }

    void SetThreshold(float match, float coarse) override { m_detector.SetThreshold(match, coarse); }
    bool SetWaveParam(const tWAVEFORMATEX& format) override {
        m_detector.SetWaveParam(format);
        return true;
    }

    bool Process(const unsigned char* data, std::size_t byteCount) override {
        return m_detector.Process(data, int(byteCount)) != 0;
    }
    bool Finish() override { return false; }

    void TakeFinds(std::uint32_t blockSeconds, unsigned, std::vector<MatcherFind>& out) override {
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

private:
    CMotifscan m_detector;
    std::int64_t m_lastKeptMs = 0;
};

}  // namespace

std::unique_ptr<ISoundMatcher> MakeEnvelopeMatcher() { return std::make_unique<CEnvelopeMatcher>(); }
