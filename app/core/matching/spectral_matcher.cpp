// The spectral matcher: Specmatch with its default features, learning from
// the sample's whole data read into memory (a 44.1 kHz 16-bit WAV on
// channel 0 as it is, any other recording or channel decoded, as the
// envelope matcher takes it) into a template set that it attaches (or
// attaching the set a batch learnt once for all its inputs); finds posted
// in time order, each stamped with its own end time (they arrive up to a
// block late).
#include <algorithm>
#include <memory>
#include <vector>

#include "learnt_samples_data.h"
#include "part_threads.h"
#include "sample_learning.h"
#include "sound_matcher.h"
#include "specmatch.h"

namespace {

bool LearnOne(CSpecTemplateSet& set, const std::string& path, const ChannelChoice& channel,
              const std::atomic<bool>& stop, std::string& reason);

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
            m_helpers = std::make_unique<CPartThreads>(m_threads - 1);
            m_match.SetParallel(m_helpers.get(), m_threads);
        }
        return true;
    }

    // Takes the templates the request brings learnt, or learns the list
    // (a set learnt for the envelope matcher: its list) in this matcher's
    // own terms; the templates go to the matcher shared, not copied.
    bool Learn(const SoundSearchRequest& request, const std::atomic<bool>& stop,
               const std::function<void(SampleStatus)>& post, unsigned liveRate,
               std::vector<MatcherPattern>& learnt) override {
        if (request.learnt && request.learnt->Inside().templates) {
            m_samples = request.learnt;
            for (const SampleStatus& status : m_samples->Statuses()) post(status);
        } else {
            std::vector<std::string> paths = request.samplePaths;
            if (request.learnt) {
                paths.clear();
                for (const SampleStatus& status : request.learnt->Statuses()) paths.push_back(status.path);
            }
            m_samples = CLearntSamples::LearnSpectral(paths, &stop, post, request.channel);
        }
        if (!m_samples) return false;
        const CLearntSamples::Data& samples = m_samples->Inside();
        m_match.AttachTemplates(*samples.templates);
        for (const CLearntSamples::Data::Pattern& p : samples.patterns)
            learnt.push_back({p.entry, p.path, liveRate ? double(p.spanSamples) / liveRate : 0.0});
        return true;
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
    int PatternHold(unsigned short pattern) const override { return PatternFrames(pattern); }
    int SamplesPerFrame(unsigned) const override { return int(m_match.Config().hop); }
    ReplayRule Rule() const override {
        ReplayRule rule;
        rule.key = [](float threshold) { return threshold; };
        rule.passes = CSpecMatch::PassesThreshold;
        rule.shown = [](float score) { return score; };
        rule.ownSeconds = true;
        rule.scoreName = "correlation";
        return rule;
    }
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
        std::vector<float> scores;   // from the engine, not yet handed on
        std::uint64_t first = 0;     // the frame of scores[0]
        float before = 0.0f;         // r(t - 1)
        float pending = 0.0f;        // r(t), waiting for r(t + 1)
        std::uint64_t pendingFrame = 0;
        bool hasPending = false;
    };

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
    float m_floor = 0.0f;
    std::vector<Lane> m_lanes;  // recording: one per template
    std::shared_ptr<const CLearntSamples> m_samples;  // the list; m_match shares its templates
    std::unique_ptr<CPartThreads> m_helpers;  // declared first: outlives m_match, which uses it
    CSpecMatch m_match;
};

// One sample as the next template of `set`, read whole into memory,
// opened as the envelope matcher opens it: a 44.1 kHz 16-bit WAV heard on
// channel 0 by the WAV opener, anything else decoded.
bool LearnOne(CSpecTemplateSet& set, const std::string& path, const ChannelChoice& channel,
              const std::atomic<bool>& stop, std::string& reason) {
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
    if (set.AddTemplate(data.data(), data.size(), sample.Format(), 0, &why) == 0) {
        reason = why.text;
        return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<const CLearntSamples> CLearntSamples::LearnSpectral(const std::vector<std::string>& paths,
                                                                    const std::atomic<bool>* stop,
                                                                    const StatusCallback& onStatus,
                                                                    const ChannelChoice& channel) {
    static const std::atomic<bool> kNever{false};
    const std::atomic<bool>& stopping = stop ? *stop : kNever;
    std::shared_ptr<CLearntSamples> learnt(new CLearntSamples());
    Data& data = *learnt->m_data;
    data.templates = std::make_shared<CSpecTemplateSet>();
    const bool ready = data.templates->Init(SpecConfig{}) != 0;
    for (std::size_t entry = 0; entry < paths.size(); ++entry) {
        if (stopping.load()) return nullptr;
        SampleStatus status;
        status.entry = int(entry);
        status.path = paths[entry];
        if (!ready)
            status.reason = "the learner could not be set up";
        else
            status.learnt = LearnOne(*data.templates, paths[entry], channel, stopping, status.reason);
        if (stopping.load()) return nullptr;  // a cut-short read is no refusal
        if (status.learnt) {
            status.reason = "OK";
            const std::size_t index = data.templates->TemplateCount() - 1;
            data.patterns.push_back({status.entry, status.path, 0, data.templates->TemplateSpanSamples(index)});
        }
        data.statuses.push_back(status);
        if (onStatus) onStatus(status);
    }
    return learnt;
}

std::unique_ptr<ISoundMatcher> MakeEnvelopeMatcher(unsigned threads);

std::unique_ptr<ISoundMatcher> MakeSoundMatcher(SoundMatcherKind kind, unsigned threads) {
    if (kind == SoundMatcherKind::Spectral) return std::make_unique<CSpectralMatcher>(threads);
    return MakeEnvelopeMatcher(threads);
}
