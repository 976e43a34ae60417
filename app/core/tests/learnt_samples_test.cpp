// Learning a sample list once, many files per learner call: the same
// statuses and the same patterns, bit for bit, as learning each file into a
// detector of its own in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "byte_stream.h"
#include "core_test_support.h"
#include "harkling_testdata/wav_writer.h"
#include "envelope_matcher.h"
#include "landmark_matcher.h"
#include "learnt_samples_data.h"
#include "matcher_memory.h"
#include "sample_learning.h"
#include "sound_file_stream.h"
#include "standard_detector.h"
#include "wav_open.h"

using namespace coretest;

namespace {

// Decoded samples are learnt from memory: the same seeks and reads of the
// same sample answer as the file stream's do, past the end too (where a
// chunk after the data gives the file stream bytes to read on).
TEST(ByteStream, ReadsAsTheFileStreamDoes) {
    TempDir dir;
    std::vector<std::int16_t> pcm(44100);
    for (std::size_t k = 0; k < pcm.size(); ++k) pcm[k] = std::int16_t(k * 7);
    const std::string path = dir.Path("count.wav");
    ASSERT_TRUE(testdata::WriteWav16(path, pcm, 1, 44100));
    const std::string trailer("LIST\x04\0\0\0info", 12);
    std::ofstream(path, std::ios::binary | std::ios::app) << trailer;
    CSoundFileStream file;
    tWAVEFORMATEX format{};
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    ASSERT_EQ(OpenSampleFile(path, file, format), 88200u);
    std::vector<unsigned char> bytes = testdata::Pcm16Bytes(pcm);
    bytes.insert(bytes.end(), trailer.begin(), trailer.end());
    CByteStream memory(bytes.data(), bytes.size(), 88200);
    ASSERT_EQ(memory.GetLength(), file.GetLength());
    const struct {
        int seek;
        std::vector<int> reads;
    } rows[] = {
        {0, {1000, 88200, 10, 10}},  // crosses the end, then reads past it
        {88000, {100, 150, 7}},
        {88200, {4}},
        {5, {0, 3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.seek);
        EXPECT_EQ(memory.Seek(r.seek), file.Seek(r.seek));
        for (int n : r.reads) {
            std::vector<unsigned char> a(std::size_t(n) + 1, 0), b(std::size_t(n) + 1, 0);
            const int got = file.Read(a.data(), 1, n);
            ASSERT_EQ(memory.Read(b.data(), 1, n), got) << n;
            if (got > 0) EXPECT_TRUE(std::equal(a.begin(), a.begin() + 1 + got, b.begin()));
        }
    }
}

// More entries than one learner call takes, with every kind of refusal and
// both ways into the learner (WAV stream, decoded memory) among them.
std::vector<std::string> SampleList(const TempDir& dir, const testdata::Signal& input) {
    std::vector<std::string> paths;
    for (int k = 0; k < 22; ++k) {
        const std::string name = "s" + std::to_string(k) + ".wav";
        switch (k) {
        case 3: paths.push_back(dir.Mono(name, Motif(0.9, 3))); break;              // too short to open
        case 5: paths.push_back(dir.Mono(name, Motif(44150.0 / 44100, 5))); break;  // opened, too short to learn
        case 6: paths.push_back(dir.Mono(name, Motif(44220.0 / 44100, 6))); break;  // just long enough
        case 7: paths.push_back(dir.Path("missing.wav")); break;
        case 10:  // 48 kHz: decoded
            testdata::WriteWav16(dir.Path(name), testdata::ToPcm16(Motif(2.2, 10)), 1, 48000);
            paths.push_back(dir.Path(name));
            break;
        case 12: paths.push_back(dir.Stereo(name, Motif(1.7, 12), Motif(1.4, 112))); break;
        case 16: {  // the data chunk claims more than the file holds: learnt, with a warning
            const testdata::Bytes pcm = testdata::Pcm16Bytes(testdata::ToPcm16(Motif(1.6, 16)));
            testdata::WavBuilder()
                .Fmt(testdata::Pcm16Format(1, 44100))
                .DataHeader(std::uint32_t(pcm.size() + 4000))
                .Raw(pcm)
                .Save(dir.Path(name));
            paths.push_back(dir.Path(name));
            break;
        }
        case 19:
            std::ofstream(dir.Path(name)) << "not a recording\n";
            paths.push_back(dir.Path(name));
            break;
        case 21:  // a stretch of the input itself, near the longest learnt
            paths.push_back(dir.Mono(name, testdata::Signal(input.begin() + 20000, input.begin() + 20000 + 430000)));
            break;
        default: paths.push_back(dir.Mono(name, Motif(1.05 + 0.13 * k, 40 + std::uint64_t(k)))); break;
        }
    }
    return paths;
}

struct Score {
    unsigned short pattern;
    unsigned long long endSample;
    float score;
};

// Every score every pattern gives over the input: thresholds at 0 and no
// repeats suppressed, so each pattern's points show in its scores.
std::vector<Score> AllScores(CMotifscan& detector, const std::vector<unsigned char>& pcm) {
    detector.SetThreshold(0.0f, 0.0f);
    detector.SetWaveParam(testdata::Pcm16Format(1, 44100));
    std::vector<Score> scores;
    const std::size_t piece = 2 * 23 * 1000;  // 1000 frames: the event list never overflows
    for (std::size_t at = 0; at < pcm.size(); at += piece) {
        detector.Process(pcm.data() + at, int(std::min(piece, pcm.size() - at)));
        for (unsigned short k = 0; k < detector.GetEventCount(); ++k)
            scores.push_back({detector.GetEvent(k), detector.GetEventSampleCount(k), detector.GetEventScore(k)});
        detector.ClearEventList();
    }
    return scores;
}

TEST(LearntSamples, ManyAtOnceLearnWhatEachAloneLearns) {
    const TempDir dir;
    const testdata::Signal input = Scene(12.0, Motif(2.0, 45), {1.0, 6.5});
    const std::vector<std::string> paths = SampleList(dir, input);
    const std::vector<unsigned char> pcm = testdata::Pcm16Bytes(testdata::ToPcm16(input));
    const std::atomic<bool> never{false};

    for (const ChannelChoice& channel : {ChannelChoice(), ChannelChoice::Mix()}) {
        SCOPED_TRACE(ChannelChoiceText(channel));
        CMotifscan alone;
        ASSERT_NE(standard_detector::Init(alone, false), 0);
        std::vector<SampleLearning> expected;
        for (const std::string& path : paths) expected.push_back(LearnSampleFile(alone, path, never, channel));

        std::vector<SampleStatus> told;
        const auto learnt = CLearntSamples::Learn(
            SoundMatcherKind::Envelope, paths, nullptr, [&](const SampleStatus& s) { told.push_back(s); }, channel);
        ASSERT_TRUE(learnt);
        ASSERT_EQ(told.size(), paths.size());
        const CLearntSamples::Data& data = learnt->Inside();
        const CEnvelopeSet& set = LearntAs<CEnvelopeSet>(*learnt);
        std::size_t pattern = 0;
        for (std::size_t entry = 0; entry < paths.size(); ++entry) {
            SCOPED_TRACE(paths[entry]);
            EXPECT_EQ(told[entry].entry, int(entry));
            EXPECT_EQ(told[entry].path, paths[entry]);
            EXPECT_EQ(told[entry].learnt, expected[entry].learnt);
            EXPECT_EQ(told[entry].reason, expected[entry].reason);
            EXPECT_EQ(told[entry].warning, expected[entry].warning);
            if (!expected[entry].learnt) continue;
            ASSERT_LT(pattern, data.patterns.size());
            EXPECT_EQ(data.patterns[pattern].entry, int(entry));
            EXPECT_EQ(set.KeptMs(pattern), expected[entry].keptMs);
            ++pattern;
        }
        EXPECT_EQ(pattern, data.patterns.size());
        EXPECT_EQ(learnt->Statuses().size(), paths.size());
        if (!channel.mix) {  // the list holds what it should
            EXPECT_FALSE(told[3].learnt);
            EXPECT_EQ(told[5].reason.rfind("too short to learn: ", 0), 0u) << told[5].reason;
            EXPECT_TRUE(told[6].learnt) << told[6].reason;
            EXPECT_FALSE(told[7].learnt);
            EXPECT_FALSE(told[19].learnt);
            EXPECT_TRUE(told[10].learnt) << told[10].reason;
            EXPECT_TRUE(told[16].learnt) << told[16].reason;
            EXPECT_FALSE(told[16].warning.empty());
            EXPECT_TRUE(told[21].learnt) << told[21].reason;
        }

        CMotifscan shared;
        ASSERT_NE(standard_detector::Init(shared, false), 0);
        ASSERT_EQ(shared.AttachPatterns(set.Patterns()), int(data.patterns.size()));
        for (unsigned short p = 0; p < data.patterns.size(); ++p)
            EXPECT_EQ(shared.GetPatternFrameCount(p), alone.GetPatternFrameCount(p)) << p;
        const std::vector<Score> a = AllScores(alone, pcm), b = AllScores(shared, pcm);
        ASSERT_GT(a.size(), 10000u);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].pattern, b[i].pattern) << i;
            ASSERT_EQ(a[i].endSample, b[i].endSample) << i;
            ASSERT_EQ(std::memcmp(&a[i].score, &b[i].score, sizeof(float)), 0) << i;
        }
    }
}

// The landmark matcher learns a batch of files at a time on the threads
// it is lent: the same statuses and the same samples as adding each file
// in turn on one thread.
TEST(LearntSamples, LandmarkBatchesLearnWhatEachAloneLearns) {
    const TempDir dir;
    std::vector<std::string> paths = SampleList(dir, Scene(12.0, Motif(2.0, 45), {1.0, 6.5}));
    // One that opens but the landmark learner refuses.
    paths.insert(paths.begin() + 4, dir.Mono("silent.wav", testdata::Signal(88200, 0.0f)));
    const std::atomic<bool> never{false};
    CLandmarkSet alone;
    ASSERT_EQ(alone.Init(LandmarkConfig{}), 1);
    std::vector<SampleLearning> expected(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k)
        LearnWholeSample(
            paths[k], never, {}, expected[k],
            [&](const unsigned char* data, std::size_t bytes, const tWAVEFORMATEX& format, std::string& reason) {
                LandmarkRefusal why;
                if (alone.AddSample(data, bytes, format, 0, &why) != 0) return true;
                reason = why.text;
                return false;
            });
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        std::vector<SampleStatus> told;
        const auto learnt = CLearntSamples::Learn(
            SoundMatcherKind::Landmark, paths, nullptr, [&](const SampleStatus& s) { told.push_back(s); }, {}, threads);
        ASSERT_TRUE(learnt);
        ASSERT_EQ(told.size(), paths.size());
        for (std::size_t k = 0; k < paths.size(); ++k) {
            EXPECT_EQ(told[k].learnt, expected[k].learnt) << k;
            EXPECT_EQ(told[k].reason, expected[k].reason) << k;
        }
        const CLandmarkSet& set = LearntAs<CLandmarkLearntSet>(*learnt).Samples();
        EXPECT_EQ(told[4].reason, "is silent");
        ASSERT_EQ(set.SampleCount(), alone.SampleCount());
        EXPECT_GT(set.SampleCount(), 10u);
        EXPECT_EQ(set.HashCount(), alone.HashCount());
        for (std::size_t i = 0; i < set.SampleCount(); ++i)
            EXPECT_EQ(set.SampleSpanSamples(i), alone.SampleSpanSamples(i)) << i;
    }
}

}  // namespace

namespace {

std::vector<Message> SearchWith(SoundMatcherKind kind, const std::string& input,
                                const std::vector<std::string>& samples, std::shared_ptr<const CLearntSamples> learnt) {
    RecordingSink sink;
    CSearchJob search(sink);
    SoundSearchRequest request(input);
    request.samplePaths = samples;
    request.learnt = std::move(learnt);
    request.matcher = kind;
    search.Start(request);
    search.Wait();
    return sink.Messages();
}

// Samples learnt for one kind of matcher, handed to a search with another:
// that search learns the same list in its own terms, and tells and finds
// what it would have learning the list itself.
TEST(LearntSamples, AnotherKindsSamplesAreLearntAgainForTheSearchsOwn) {
    const TempDir dir;
    const testdata::Signal motif = Motif(2.5, 7);
    const std::vector<std::string> samples = {dir.Path("missing.wav"), dir.Mono("motif.wav", motif)};
    const std::string input = dir.Mono("in.wav", Scene(14.0, motif, {2.0, 9.0}));
    for (SoundMatcherKind kind : MatcherKinds()) {
        for (SoundMatcherKind other : MatcherKinds()) {
            SCOPED_TRACE(std::string(MatcherName(kind)) + " search, samples learnt for " + MatcherName(other));
            const auto learnt = CLearntSamples::Learn(other, samples);
            ASSERT_TRUE(learnt);
            EXPECT_EQ(learnt->Kind(), other);
            const std::vector<Message> own = SearchWith(kind, input, samples, nullptr);
            const std::vector<Message> lent = SearchWith(kind, input, {}, learnt);
            ASSERT_EQ(own.size(), lent.size());
            std::size_t events = 0;
            for (std::size_t i = 0; i < own.size(); ++i) {
                ASSERT_EQ(own[i].kind, lent[i].kind) << i;
                if (own[i].kind == Message::Status) {
                    EXPECT_EQ(own[i].status.learnt, lent[i].status.learnt);
                    EXPECT_EQ(own[i].status.reason, lent[i].status.reason);
                }
                if (own[i].kind != Message::Event) continue;
                ++events;
                EXPECT_EQ(own[i].event.sampleEntry, 1);
                EXPECT_EQ(lent[i].event.sampleEntry, 1);
                EXPECT_EQ(own[i].event.endSample, lent[i].event.endSample);
                EXPECT_EQ(own[i].event.score, lent[i].event.score);
                EXPECT_EQ(own[i].event.patternSeconds, lent[i].event.patternSeconds);
            }
            EXPECT_EQ(events, 2u);
        }
    }
}

TEST(MatcherKinds, EveryKindIsKnownByItsNameAndNoOtherNameIsTaken) {
    std::vector<std::string> seen;
    for (SoundMatcherKind kind : MatcherKinds()) {
        SCOPED_TRACE(MatcherName(kind));
        EXPECT_EQ(MatcherKindNamed(MatcherName(kind)), kind);
        EXPECT_NE(MatcherNames().find(MatcherName(kind)), std::string::npos);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), MatcherName(kind)), 0);
        seen.push_back(MatcherName(kind));
    }
    EXPECT_EQ(MatcherKinds().front(), SoundMatcherKind::Envelope);  // the standard one
    for (const char* name : {"", "Envelope", "envelope ", "spectral matcher"})
        EXPECT_FALSE(MatcherKindNamed(name)) << name;
}

}  // namespace

// Learnt samples past the memory budget are warned about before the run,
// by what the chosen matcher keeps per sample.
TEST(SampleMemory, WarnsPastTheBudget) {
    struct Row {
        SoundMatcherKind kind;
        std::size_t samples;
        bool warned;
    } rows[] = {
        {SoundMatcherKind::Spectral, 400, false},  {SoundMatcherKind::Spectral, 407, true},
        {SoundMatcherKind::Spectral, 1000, true},  {SoundMatcherKind::Envelope, 1000, false},
        {SoundMatcherKind::Envelope, 32767, true},
    };
    for (const Row& r : rows) {
        const std::string warning = SampleMemoryWarning(r.kind, r.samples);
        EXPECT_EQ(!warning.empty(), r.warned) << MatcherName(r.kind) << " " << r.samples << ": " << warning;
    }
    EXPECT_EQ(SampleMemoryWarning(SoundMatcherKind::Spectral, 1000),
              "1000 samples would hold about 330 MB in the spectral matcher, more than 128 MiB; split them over "
              "several runs or use the envelope matcher (about 9 kB a sample)");
}
