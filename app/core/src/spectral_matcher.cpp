// The spectral matcher: Specmatch with its default features, learning from
// the sample's whole data read into memory (a 44.1 kHz 16-bit WAV on
// channel 0 as it is, any other recording or channel decoded, as the
// envelope matcher takes it); finds posted in time order,
// each stamped with its own end time (they arrive up to a block late).
#include <algorithm>
#include <memory>
#include <vector>

#include "part_threads.h"
#include "sample_learning.h"
#include "sound_matcher.h"
#include "specmatch.h"

namespace {

class CSpectralMatcher final : public ISoundMatcher {
public:
    explicit CSpectralMatcher(unsigned threads) : m_threads(threads) {}

    // Tuning replays the envelope matcher's find rule on recorded scores;
    // this matcher's rule (local maxima) is not recorded yet.
    bool Init(bool recording) override {
        if (recording || m_match.Init(SpecConfig{}) == 0) return false;
        if (m_threads > 1) {
            m_helpers = std::make_unique<CPartThreads>(m_threads - 1);
            m_match.SetParallel(m_helpers.get(), m_threads);
        }
        return true;
    }

    // The list of the request (or of the learnt set it brings) entry by
    // entry, in this matcher's own terms.
    bool Learn(const SoundSearchRequest& request, const std::atomic<bool>& stop,
               const std::function<void(SampleStatus)>& post, unsigned liveRate,
               std::vector<MatcherPattern>& learnt) override {
        std::vector<std::string> paths = request.samplePaths;
        if (request.learnt) {
            paths.clear();
            for (const SampleStatus& status : request.learnt->Statuses()) paths.push_back(status.path);
        }
        for (std::size_t entry = 0; entry < paths.size(); ++entry) {
            if (stop.load()) return false;
            SampleStatus status;
            status.entry = int(entry);
            status.path = paths[entry];
            status.learnt = LearnOne(paths[entry], request.channel, stop, status.reason);
            if (stop.load()) return false;  // a cut-short read is no refusal
            if (status.learnt) {
                status.reason = "OK";
                const std::uint64_t span = m_match.TemplateSpanSamples(m_match.TemplateCount() - 1);
                learnt.push_back({int(entry), paths[entry], liveRate ? double(span) / liveRate : 0.0});
            }
            post(status);
        }
        return true;
    }

    void SetThreshold(float match, float) override { m_match.SetThreshold(match); }
    void SetPatternThreshold(unsigned short pattern, float match) override { m_match.SetThreshold(pattern, match); }
    bool SetWaveParam(const tWAVEFORMATEX& format) override { return m_match.SetWaveParam(format) != 0; }

    bool Process(const unsigned char* data, std::size_t byteCount) override {
        return m_match.Process(data, byteCount) != 0;
    }
    bool Finish() override { return m_match.Flush() != 0; }
    // Its threads finish each block before Process returns.
    bool CatchUp() override { return false; }

    void TakeFinds(std::uint32_t, unsigned liveRate, std::vector<MatcherFind>& out) override {
        for (std::size_t i = 0; i < m_match.GetFindCount(); ++i) {
            const SpecFind f = m_match.GetFind(i);
            MatcherFind find;
            find.pattern = f.index;
            find.seconds = liveRate ? std::uint32_t(f.endSample / liveRate) : 0;
            find.endSample = f.endSample;
            find.score = f.score;
            out.push_back(find);
        }
        m_match.ClearFinds();
    }

    int PatternFrames(unsigned short pattern) const override { return int(m_match.TemplateFrames(pattern)); }
    int SamplesPerFrame(unsigned) const override { return int(m_match.Config().hop); }
    void RecordBlock(IScoreRecorder&, const unsigned char*, std::size_t, std::size_t, std::size_t) override {}

private:
    // Opened as the envelope matcher opens it: a 44.1 kHz 16-bit WAV heard
    // on channel 0 by the WAV opener, anything else decoded.
    bool LearnOne(const std::string& path, const ChannelChoice& channel, const std::atomic<bool>& stop,
                  std::string& reason) {
        CSampleOpening sample;
        if (!sample.Open(path, stop, channel)) {
            reason = sample.Result().reason;
            return false;
        }
        CIHarklingStream& stream = *sample.Stream();
        std::vector<unsigned char> data(sample.DataBytes());
        std::size_t got = 0;
        if (stream.Seek(0) > 0) {
            while (got < data.size()) {
                const int n = stream.Read(data.data(), int(got), int(std::min<std::size_t>(data.size() - got, 1 << 16)));
                if (n <= 0) break;
                got += std::size_t(n);
            }
        }
        if (got < data.size()) {
            reason = "cannot be read to its end";
            return false;
        }
        SpecRefusal why;
        if (m_match.AddTemplate(data.data(), data.size(), sample.Format(), 0, &why) == 0) {
            reason = why.text;
            return false;
        }
        return true;
    }

    unsigned m_threads;
    std::unique_ptr<CPartThreads> m_helpers;  // declared first: outlives m_match, which uses it
    CSpecMatch m_match;
};

}  // namespace

std::unique_ptr<ISoundMatcher> MakeEnvelopeMatcher(unsigned threads);

std::unique_ptr<ISoundMatcher> MakeSoundMatcher(SoundMatcherKind kind, unsigned threads) {
    if (kind == SoundMatcherKind::Spectral) return std::make_unique<CSpectralMatcher>(threads);
    return MakeEnvelopeMatcher(threads);
}
