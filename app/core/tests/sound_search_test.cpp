// The sound search worker end to end on generated files: messages, names,
// times, progress, and stopping in each state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core_test_support.h"
#include "harkling_testdata/wav_writer.h"
#include "input_data.h"

using namespace coretest;
using testdata::WavBuilder;

namespace {

constexpr std::uint64_t kMonoBlock = 16384;  // 2 bytes x 8192 frames

// Every search ends with exactly one done, and nothing follows it.
void ExpectDoneLast(const std::vector<Message>& messages, SearchEnd end) {
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().kind, Message::Done);
    EXPECT_EQ(messages.back().done.end, end) << messages.back().done.reason;
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const Message& m) { return m.kind == Message::Done; }),
              1);
}

SoundSearchRequest Request(const std::string& input, std::vector<std::string> samples) {
    SoundSearchRequest request(input);
    request.samplePaths = std::move(samples);
    return request;
}

// Started and waited for on this thread, the owner's. A done handler must
// find the search no longer running (checked inside the handler: after
// Wait the run is reset anyway).
std::vector<Message> RunToEnd(RecordingSink& sink, const SoundSearchRequest& request) {
    CSearchJob search(sink);
    bool runningAtDone = true;
    sink.onMessage = [&](const Message& m) {
        if (m.kind == Message::Done) runningAtDone = search.IsRunning();
    };
    search.Start(request);
    search.Wait();
    EXPECT_FALSE(runningAtDone) << "IsRunning() while SearchDone was handled";
    return sink.Messages();
}

class SoundSearchTest : public ::testing::Test {
protected:
    TempDir dir;
    testdata::Signal motif = Motif(3.0, 5);
    std::string motifPath = dir.Mono("motif3s.wav", motif);
};

TEST_F(SoundSearchTest, EmptySampleListPostsOnlyDone) {
    RecordingSink sink;
    const auto messages = RunToEnd(sink, Request(dir.Mono("in.wav", Scene(5.0, motif, {1.0})), {}));
    ASSERT_EQ(messages.size(), 1u);
    ExpectDoneLast(messages, SearchEnd::NoSamples);
}

TEST_F(SoundSearchTest, RefusedInputPostsOnlyDoneWithReason) {
    struct Row {
        const char* name;
        tWAVEFORMATEX format;
        const char* reasonPart;
    };
    tWAVEFORMATEX noChannels = testdata::Pcm16Format(1, 44100);
    noChannels.nChannels = 0;
    const Row rows[] = {
        {"4000 Hz", testdata::Pcm16Format(1, 4000), "4000"},  // below what the decoder takes
        {"0 channels", noChannels, "channel"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = dir.Path("bad.wav");
        ASSERT_TRUE(WavBuilder().Fmt(row.format).DataHeader(200000).Zeros(200000).Save(input));
        RecordingSink sink;
        const auto messages = RunToEnd(sink, Request(input, {motifPath}));
        ASSERT_EQ(messages.size(), 1u);
        ExpectDoneLast(messages, SearchEnd::InputRefused);
        EXPECT_NE(messages.back().done.reason.find(row.reasonPart), std::string::npos) << messages.back().done.reason;
    }
}

// Refused entries must not shift the names: the pattern learnt from entry
// 2 is pattern 0, and its results name entry 2. Entry 0 (0.5 s) is refused
// by the opener; entry 1 (exactly 1 s) passes it but the learner keeps only
// 88200 / 88 - 5 = 997 ms of it.
TEST_F(SoundSearchTest, ResultsNameTheEntryThePatternCameFrom) {
    const std::string halfSecond = dir.Mono("half.wav", Motif(0.5, 9));
    const std::string oneSecond = dir.Mono("one.wav", Motif(1.0, 9));
    RecordingSink sink;
    const auto messages = RunToEnd(
        sink, Request(dir.Mono("in.wav", Scene(20.0, motif, {4.0, 12.0})), {halfSecond, oneSecond, motifPath}));
    ExpectDoneLast(messages, SearchEnd::Finished);
    EXPECT_EQ(messages.back().done.learntCount, 1u);

    const auto statuses = sink.OfKind(Message::Status);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_FALSE(statuses[0].status.learnt);
    EXPECT_NE(statuses[0].status.reason.find("short"), std::string::npos) << statuses[0].status.reason;
    EXPECT_FALSE(statuses[1].status.learnt);
    EXPECT_EQ(statuses[1].status.reason,
              "too short to learn: 1.000 s (44100 frames); samples of 1.003 to 9.983 s "
              "(44220 to 440263 frames) at 44100 Hz are learnt");
    EXPECT_TRUE(statuses[2].status.learnt);
    EXPECT_EQ(statuses[2].status.reason, "OK");

    const auto events = sink.OfKind(Message::Event);
    ASSERT_EQ(events.size(), 2u);
    for (const Message& m : events) {
        EXPECT_EQ(m.event.patternIndex, 0);
        EXPECT_EQ(m.event.sampleEntry, 2);
        EXPECT_EQ(m.event.samplePath, motifPath);
        EXPECT_GT(m.event.score, 0.7f);
    }
    // Each found where its copy ends (7 s and 15 s).
    EXPECT_NEAR(double(events[0].event.endSample) / 44100, 7.0, 0.1);
    EXPECT_NEAR(double(events[1].event.endSample) / 44100, 15.0, 0.1);
}

// Blocks of nBlockAlign * 8192 bytes; an event is stamped with the file
// offset after its block over nBlockAlign * rate, in whole seconds. The copy
// ends inside block 100 (frames 811008 .. 819200), which ends at file offset
// 44 + 100 * B: mono 1638444 / 88200 = 18 s, stereo 3276844 / 176400 = 18 s.
// InputInfo says so, and comes before anything else. Stereo: the first
// channel is searched, the second (loud noise) is not.
TEST_F(SoundSearchTest, BlocksTimesAndInputInfoFollowTheFrameSize) {
    const double start = (815000.0 - 3.0 * 44100) / 44100;
    const testdata::Signal scene = Scene(25.0, motif, {start});
    const std::uint64_t frames = testdata::SampleCount(25.0, 44100);
    struct Row {
        const char* name;
        std::string input;
        std::uint32_t align;
    };
    const Row rows[] = {
        {"mono", dir.Mono("mono.wav", scene), 2},
        {"stereo", dir.Stereo("stereo.wav", scene, testdata::WhiteNoise(frames, 3000.0, 4)), 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSink sink;
        const auto messages = RunToEnd(sink, Request(row.input, {motifPath}));
        ExpectDoneLast(messages, SearchEnd::Finished);

        const std::uint64_t block = row.align * 8192ull, dataBytes = row.align * frames;
        ASSERT_EQ(messages.front().kind, Message::Input);
        const InputInfo& info = messages.front().input;
        EXPECT_EQ(info.tag, messages.back().tag);
        EXPECT_EQ(info.dataBytes, dataBytes);
        EXPECT_EQ(info.bytesPerSecond, row.align * 44100);
        EXPECT_EQ(info.sampleRate, 44100u);
        EXPECT_EQ(sink.OfKind(Message::Input).size(), 1u);

        const auto progress = sink.OfKind(Message::Progress);
        ASSERT_EQ(progress.size(), (dataBytes + block - 1) / block);
        for (std::size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i].position, (i + 1) * block);
        EXPECT_EQ(progress.back().position, dataBytes);

        const auto events = sink.OfKind(Message::Event);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ((events[0].event.endSample - 1) / 8192, 99u) << "the match should complete in block 100";
        EXPECT_EQ(events[0].event.seconds, 18u);
        EXPECT_EQ(events[0].event.sampleRate, 44100u);
    }
}

// The same file listed three times gives three identical patterns that
// match in the same frame; the detector lists them 2, 1, 0, and the worker
// posts them reversed, with one time.
TEST_F(SoundSearchTest, EventsOfOneBlockArePostedInReverseDetectorOrder) {
    RecordingSink sink;
    const auto messages =
        RunToEnd(sink, Request(dir.Mono("in.wav", Scene(8.0, motif, {2.0})), {motifPath, motifPath, motifPath}));
    ExpectDoneLast(messages, SearchEnd::Finished);
    const auto events = sink.OfKind(Message::Event);
    ASSERT_EQ(events.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[std::size_t(i)].event.patternIndex, i);
        EXPECT_EQ(events[std::size_t(i)].event.sampleEntry, i);
        EXPECT_EQ(events[std::size_t(i)].event.seconds, events[0].event.seconds);
    }
}

// Only the data chunk's whole frames are sound; progress runs over its
// bytes, never back, and ends exactly at the range.
TEST_F(SoundSearchTest, ProgressCoversTheDataChunkOnly) {
    const testdata::Bytes data = testdata::Pcm16Bytes(testdata::ToPcm16(Scene(6.0, motif, {})));
    // The motif itself as a trailing chunk: fed as sound it would be found.
    const testdata::Bytes tailBytes = testdata::Pcm16Bytes(testdata::ToPcm16(motif));
    testdata::Bytes odd = data;
    odd.push_back(0x7f);  // half a frame at the end of the data chunk
    const auto fmt = testdata::Pcm16Format(1, 44100);
    struct Row {
        const char* name;
        WavBuilder file;
        std::uint64_t range;
        std::size_t blocks;  // full-frame blocks read
        bool endedEarly;
    };
    const std::uint64_t S = data.size();
    const std::size_t blocks = std::size_t((S + kMonoBlock - 1) / kMonoBlock);
    Row rows[] = {
        {"plain", WavBuilder().Fmt(fmt).Chunk("data", data), S, blocks, false},
        {"chunk after data", WavBuilder().Fmt(fmt).Chunk("data", data).Chunk("junk", tailBytes), S, blocks, false},
        {"odd data size", WavBuilder().Fmt(fmt).Chunk("data", odd).Chunk("junk", tailBytes), S + 1, blocks, false},
        {"data cut short", WavBuilder().Fmt(fmt).DataHeader(std::uint32_t(S + 40000)).Raw(data), S, blocks, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = dir.Path("in.wav");
        ASSERT_TRUE(row.file.Save(input));
        RecordingSink sink;
        const auto messages = RunToEnd(sink, Request(input, {motifPath}));
        ExpectDoneLast(messages, SearchEnd::Finished);
        EXPECT_EQ(messages.back().done.reason.empty(), !row.endedEarly) << messages.back().done.reason;
        const auto inputs = sink.OfKind(Message::Input);
        ASSERT_EQ(inputs.size(), 1u);
        EXPECT_EQ(inputs[0].input.dataBytes, row.range);
        EXPECT_TRUE(sink.OfKind(Message::Event).empty());
        const auto progress = sink.OfKind(Message::Progress);
        ASSERT_FALSE(progress.empty());
        for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].position, progress[i - 1].position);
        EXPECT_EQ(progress.back().position, row.range);
        EXPECT_GE(progress.size(), row.blocks);
        EXPECT_LE(progress.size(), row.blocks + 1);
    }
}

// The request's thresholds reach the detector: a faint copy whose best
// frame scores between 0.65 and 0.7 is found or not as they say.
TEST_F(SoundSearchTest, ThresholdsReachTheDetector) {
    const std::string input = dir.Mono("faint.wav", FaintCopy(motif));
    struct Row {
        const char* name;
        float threshold, coarse;
        std::size_t least, most;  // events
    };
    const Row rows[] = {
        {"0.65", 0.65f, 0.2f, 1, 1},
        {"0.7", 0.7f, 0.2f, 0, 0},
        {"1.0", 1.0f, 0.2f, 0, 0},
        {"0.0, coarse 0.0", 0.0f, 0.0f, 2, 10000},
        {"0.6", 0.6f, 0.2f, 1, 1},
        {"0.8", 0.8f, 0.2f, 0, 0},
        {"0.6, coarse 0.9", 0.6f, 0.9f, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SoundSearchRequest request = Request(input, {motifPath});
        request.threshold = row.threshold;
        request.coarseThreshold = row.coarse;
        RecordingSink sink;
        ExpectDoneLast(RunToEnd(sink, request), SearchEnd::Finished);
        const auto events = sink.OfKind(Message::Event);
        EXPECT_GE(events.size(), row.least);
        EXPECT_LE(events.size(), row.most);
        for (const Message& m : events)
            if (row.least == 1) EXPECT_NEAR(double(m.event.endSample) / 44100, 6.0, 0.05);
    }
}

// A stop requested while the worker is inside its first message of a
// state (held there by the sink) takes effect before anything further:
// before the first sample, before the next sample while learning, within
// the block in the loop. The done handler already sees the search ended.
// A decoded input (48 kHz) stops alike, its decoding and conversion
// threads waiting on full queues, and Wait joins them.
TEST_F(SoundSearchTest, StopTakesEffectAtOnce) {
    struct Row {
        const char* name;
        std::string input;
        std::vector<std::string> samples;
        Message::Kind stopAt;
        std::size_t statuses;
        std::size_t progress;
    };
    const testdata::Signal scene = Scene(20.0, motif, {2.0, 10.0});
    const std::string input = dir.Mono("in.wav", scene);
    const std::string decoded = dir.Path("in48k.wav");
    testdata::WriteWav16(decoded, testdata::ToPcm16(scene), 1, 48000);
    const Row rows[] = {
        {"input opened", input, std::vector<std::string>(4, motifPath), Message::Input, 0, 0},
        {"learning", input, std::vector<std::string>(4, motifPath), Message::Status, 1, 0},
        {"block loop", input, {motifPath}, Message::Progress, 1, 1},
        {"block loop, decoded", decoded, {motifPath}, Message::Progress, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSink sink;
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, released = false;
        CSearchJob search(sink);
        bool runningAtDone = true;
        sink.onMessage = [&](const Message& m) {
            if (m.kind == Message::Done) runningAtDone = search.IsRunning();
            if (m.kind != row.stopAt) return;
            std::unique_lock<std::mutex> lock(mutex);
            if (held) return;
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        };
        search.Start(Request(row.input, row.samples));
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Bounded only so that a message that never comes fails instead of hanging.
            EXPECT_TRUE(changed.wait_for(lock, std::chrono::minutes(2), [&] { return held; }))
                << "no message of the awaited kind";
            search.RequestStop();
            released = true;
            changed.notify_all();
        }
        search.Wait();
        EXPECT_FALSE(runningAtDone);
        ExpectDoneLast(sink.Messages(), SearchEnd::Stopped);
        EXPECT_EQ(sink.OfKind(Message::Status).size(), row.statuses);
        EXPECT_EQ(sink.OfKind(Message::Progress).size(), row.progress);
        EXPECT_TRUE(sink.OfKind(Message::Event).empty());
    }
}

// Each Start gets a new tag; a stopped search's done comes before any
// message of the next one.
TEST_F(SoundSearchTest, TagsKeepSearchesApart) {
    RecordingSink sink;
    CSearchJob search(sink);
    const auto request = Request(dir.Mono("in.wav", Scene(30.0, motif, {})), {motifPath});
    const SearchTag first = search.Start(request);
    const SearchTag second = search.Start(request);  // stops the first
    search.Wait();
    EXPECT_NE(first, second);
    const auto messages = sink.Messages();
    std::size_t i = 0;
    while (i < messages.size() && messages[i].tag == first) ++i;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(messages[i - 1].kind, Message::Done);
    for (; i < messages.size(); ++i) EXPECT_EQ(messages[i].tag, second);
    EXPECT_EQ(messages.back().done.end, SearchEnd::Finished);
}

// Block times: a file with the usual 44-byte header keeps the times its
// file offsets gave (to the byte), and chunks before the data add nothing.
TEST(InputData, BlockTimesCountFromTheDataBehindTheUsualHeader) {
    TempDir dir;
    const testdata::Bytes data(3 * 88200 + 4000, 0);
    const std::string plain = dir.Path("plain.wav"), padded = dir.Path("padded.wav");
    const auto mono = testdata::Pcm16Format(1, 44100);
    ASSERT_TRUE(WavBuilder().Fmt(mono).Chunk("data", data).Save(plain));
    ASSERT_TRUE(WavBuilder().Fmt(mono).Chunk("LIST", testdata::Bytes(70001, 1)).Chunk("data", data).Save(padded));
    for (const std::string& path : {plain, padded}) {
        SCOPED_TRACE(path);
        CInputData input;
        std::string reason;
        ASSERT_TRUE(input.Open(path, reason)) << reason;
        std::vector<unsigned char> block(input.BlockBytes());
        std::uint64_t fed = 0;
        while (const std::size_t n = input.ReadBlock(block.data())) {
            fed += n;
            EXPECT_EQ(input.TimeOffset(), 44 + fed);  // the plain file's offset after this block
        }
        EXPECT_EQ(fed, data.size());
    }
}

}  // namespace
