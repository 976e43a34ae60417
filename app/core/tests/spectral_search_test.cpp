// The sound search with the spectral matcher: the same messages as with the
// envelope matcher, finds stamped with their own times (they arrive up to a
// block late, some only at the end of the input), on one thread or two.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <memory>

#include "batch_search.h"
#include "core_test_support.h"
#include "sound_fixtures.h"

using namespace coretest;

namespace {

std::vector<Message> Search(const std::vector<std::string>& samples, const std::string& input, unsigned threads,
                            ChannelChoice channel = {}) {
    RecordingSink sink;
    CSearchJob search(sink);
    SoundSearchRequest request(input);
    request.samplePaths = samples;
    request.channel = channel;
    request.threshold = 0.7f;
    request.matcher = SoundMatcherKind::Spectral;
    request.matchThreads = threads;
    request.endWhenNothingLearnt = true;
    search.Start(request);
    search.Wait();
    return sink.Messages();
}

TEST(SpectralSearch, FindsEachCopyAtItsOwnTimeWithItsSpan) {
    TempDir dir;
    const testdata::Signal motif = Motif(3.0, 5);
    const std::string motifPath = dir.Mono("motif3s.wav", motif);
    const std::string silent = dir.Mono("silent.wav", testdata::Signal(44100 * 2, 0.0f));
    // The second copy ends 0.5 s before the input does: found by the flush.
    const std::string input = dir.Mono("in.wav", Scene(20.5, motif, {4.0, 17.0}));
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        const auto messages = Search({silent, motifPath}, input, threads);
        ASSERT_EQ(messages.back().kind, Message::Done);
        EXPECT_EQ(messages.back().done.end, SearchEnd::Finished) << messages.back().done.reason;
        std::vector<Message> statuses, events;
        for (const Message& m : messages) {
            if (m.kind == Message::Status) statuses.push_back(m);
            if (m.kind == Message::Event) events.push_back(m);
        }
        ASSERT_EQ(statuses.size(), 2u);
        EXPECT_FALSE(statuses[0].status.learnt);
        EXPECT_NE(statuses[0].status.reason.find("silent"), std::string::npos) << statuses[0].status.reason;
        EXPECT_TRUE(statuses[1].status.learnt);

        ASSERT_EQ(events.size(), 2u);
        // The motif's quiet tail (under 0.1 s) is trimmed off its template.
        const double starts[] = {4.0, 17.0};
        for (std::size_t i = 0; i < 2; ++i) {
            const SearchEvent& e = events[i].event;
            EXPECT_EQ(e.sampleEntry, 1);
            EXPECT_GT(e.score, 0.7f);
            const double end = double(e.endSample) / e.sampleRate;
            EXPECT_NEAR(end, starts[i] + 3.0, 0.1);
            EXPECT_NEAR(end - e.patternSeconds, starts[i], 0.02);
            EXPECT_EQ(e.seconds, std::uint32_t(e.endSample / e.sampleRate));
        }
    }
}

// A batch on the stream as csv (scores and times in full), every row
// naming its input.
std::string RunBatch(const std::vector<std::string>& inputs, const std::vector<std::string>& samples,
                     unsigned jobs, IBatchObserver& observer) {
    BatchRequest request;
    request.inputs = inputs;
    request.samples = samples;
    request.matcher = SoundMatcherKind::Spectral;
    request.inputFields = true;
    request.format = OutputFormat::Csv;
    request.jobs = jobs;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
    CBatchSearch(request, observer).Run(out.get());
    std::string text(std::size_t(std::ftell(out.get())), '\0');
    std::rewind(out.get());
    text.resize(std::fread(&text[0], 1, text.size(), out.get()));
    return text;
}

// Deletes the sample files once the last one is learnt: any input that
// learnt them again would find nothing.
class DeleteSamplesWhenLearnt final : public IBatchObserver {
public:
    explicit DeleteSamplesWhenLearnt(std::vector<std::string> paths) : m_paths(std::move(paths)) {}
    void SampleLearnt(const SampleStatus& status) override {
        if (std::size_t(status.entry) + 1 < m_paths.size()) return;
        for (const std::string& path : m_paths) std::remove(path.c_str());
    }

private:
    std::vector<std::string> m_paths;
};

// A batch learns the templates once and every input on every thread
// attaches them: its rows are those of each input searched alone (alone,
// the batch lends the input both threads).
TEST(SpectralSearch, BatchLearnsTemplatesOnceForEveryInput) {
    TempDir dir;
    const testdata::Signal a = Motif(2.0, 5), b = Motif(3.0, 9);
    const std::vector<std::string> samples = {dir.Mono("a.wav", a), dir.Mono("silent.wav", testdata::Signal(44100, 0.0f)),
                                              dir.Mono("b.wav", b)};
    testdata::Signal second = Scene(14.0, a, {2.0});
    testdata::MixAt(second, b, 44100 * 8);
    const std::vector<std::string> inputs = {dir.Mono("in1.wav", Scene(12.0, a, {1.0, 7.5})),
                                             dir.Mono("in2.wav", second),
                                             dir.Mono("in3.wav", Scene(10.0, b, {5.0}, 12))};
    std::string alone;
    IBatchObserver quiet;
    for (const std::string& input : inputs) {
        const std::string rows = RunBatch({input}, samples, 2, quiet);
        alone += alone.empty() ? rows : rows.substr(rows.find('\n') + 1);  // one header line
    }
    ASSERT_EQ(std::count(alone.begin(), alone.end(), '\n'), 6) << alone;  // the five insertions

    DeleteSamplesWhenLearnt deleting(samples);
    EXPECT_EQ(RunBatch(inputs, samples, 2, deleting), alone);
}

// Samples in other formats and on other channels are decoded, as the
// envelope matcher learns them: the template comes from the chosen channel.
TEST(SpectralSearch, LearnsDecodedSamplesFromTheChosenChannel) {
    TempDir dir;
    const testdata::Signal motif = Motif(3.0, 5);
    const std::string input = dir.Mono("in.wav", Scene(12.0, motif, {4.0}));
    const std::string flac = dir.Path("motif.flac");
    ASSERT_TRUE(fixtures::WriteSound(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1,
                                     fixtures::Resampled(fixtures::Float(testdata::ToPcm16(motif)), 44100, 48000)));
    const std::string second = dir.Stereo("motif-right.wav", testdata::Signal(motif.size(), 0.0f), motif);
    const struct {
        const char* name;
        std::string sample;
        ChannelChoice channel;
        bool learnt;
    } rows[] = {
        {"48 kHz 24-bit FLAC", flac, ChannelChoice::Index(0), true},
        {"channel 1 of a stereo WAV", second, ChannelChoice::Index(1), true},
        {"its silent channel 0", second, ChannelChoice::Index(0), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto messages = Search({row.sample}, input, 1, row.channel);
        std::vector<Message> statuses, events;
        for (const Message& m : messages) {
            if (m.kind == Message::Status) statuses.push_back(m);
            if (m.kind == Message::Event) events.push_back(m);
        }
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses[0].status.learnt, row.learnt) << statuses[0].status.reason;
        if (!row.learnt) continue;
        ASSERT_EQ(events.size(), 1u);
        EXPECT_NEAR(double(events[0].event.endSample) / events[0].event.sampleRate, 7.0, 0.1);
        EXPECT_NEAR(events[0].event.patternSeconds, 3.0, 0.1);
    }
}

}  // namespace
