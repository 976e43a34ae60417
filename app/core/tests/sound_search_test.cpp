// The sound search worker end to end on generated files: messages, names,
// times, progress, and stopping in each state.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core_test_support.h"
#include "harkling_testdata/wav_writer.h"

using namespace coretest;
using testdata::WavBuilder;

namespace {

constexpr std::uint64_t kMonoBlock = 16384;  // 2 bytes x 8192 frames

// Every search ends with exactly one done, and nothing follows it.
void ExpectDoneLast(const std::vector<Message>& messages, SearchEnd end) {
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().kind, Message::Done);
    EXPECT_EQ(messages.back().done.end, end) << messages.back().done.reason;
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const Message& m) { return m.kind == Message::Done; }),
              1);
}

SoundSearchRequest Request(const std::string& input, std::vector<std::string> samples) {
    SoundSearchRequest request(input);
    request.samplePaths = std::move(samples);
    return request;
}

// Started and waited for on this thread, the owner's.
std::vector<Message> RunToEnd(RecordingSink& sink, const SoundSearchRequest& request) {
    CSoundSearch search(sink);
    search.Start(request);
    search.Wait();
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
    tWAVEFORMATEX badAlign = testdata::Pcm16Format(2, 44100);
    badAlign.nBlockAlign = 1;
    tWAVEFORMATEX noChannels = testdata::Pcm16Format(1, 44100);
    noChannels.nChannels = 0;
    tWAVEFORMATEX eightBit = testdata::Pcm16Format(1, 44100);
    eightBit.wBitsPerSample = 8;
    eightBit.nBlockAlign = 1;
    eightBit.nAvgBytesPerSec = 44100;
    const Row rows[] = {
        {"48000 Hz", testdata::Pcm16Format(1, 48000), "48000"},
        {"8 bit", eightBit, "8"},
        {"block align 1 for stereo", badAlign, "align"},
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
        EXPECT_NE(messages.back().done.reason.find(row.reasonPart), std::string::npos)
            << messages.back().done.reason;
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
    EXPECT_EQ(statuses[1].status.reason, "too short to learn: keeps 997 ms, needs 1000");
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

// Mono input: blocks of 16384 bytes; an event is stamped with the file
// offset after its block, in whole seconds. The block that ends at
// 44 + 16384 * 100 gives 1638444 / 88200 = 18 s.
TEST_F(SoundSearchTest, MonoBlocksAndBlockEndTime) {
    // The copy ends inside block 100 (frames 811008 .. 819200).
    const double start = (815000.0 - 3.0 * 44100) / 44100;
    RecordingSink sink;
    const auto messages = RunToEnd(sink, Request(dir.Mono("in.wav", Scene(25.0, motif, {start})), {motifPath}));
    ExpectDoneLast(messages, SearchEnd::Finished);

    const auto progress = sink.OfKind(Message::Progress);
    const std::uint64_t dataBytes = 2 * testdata::SampleCount(25.0, 44100);
    ASSERT_EQ(progress.size(), (dataBytes + kMonoBlock - 1) / kMonoBlock);
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i].position, (i + 1) * kMonoBlock);

    const auto events = sink.OfKind(Message::Event);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ((events[0].event.endSample - 1) / 8192, 99u) << "the match should complete in block 100";
    EXPECT_EQ(events[0].event.seconds, 18u);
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
        {"data cut short", WavBuilder().Fmt(fmt).DataHeader(std::uint32_t(S + 40000)).Raw(data), S + 40000,
         blocks, true},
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

// t = (M - P) / 20: position 0 demands a perfect match, position 20 none.
TEST_F(SoundSearchTest, SliderSetsTheThreshold) {
    const std::string input = dir.Mono("in.wav", Scene(8.0, motif, {2.0}));
    struct Row {
        int position;
        bool expectMany;
    };
    for (const Row row : {Row{0, false}, Row{20, true}}) {
        SCOPED_TRACE(row.position);
        SoundSearchRequest request = Request(input, {motifPath});
        request.threshold = SliderThreshold(20, row.position);
        RecordingSink sink;
        RunToEnd(sink, request);
        const auto events = sink.OfKind(Message::Event);
        if (row.expectMany) EXPECT_GT(events.size(), 1u);
        else EXPECT_TRUE(events.empty());
    }
}

// A stop requested while the worker is inside its first message of a
// state (held there by the sink) takes effect before anything further:
// before the next sample while learning, within the block in the loop.
TEST_F(SoundSearchTest, StopTakesEffectAtOnce) {
    struct Row {
        const char* name;
        std::vector<std::string> samples;
        Message::Kind stopAt;
        std::size_t statuses;
        std::size_t progress;
    };
    const Row rows[] = {
        {"learning", std::vector<std::string>(4, motifPath), Message::Status, 1, 0},
        {"block loop", {motifPath}, Message::Progress, 1, 1},
    };
    const std::string input = dir.Mono("in.wav", Scene(20.0, motif, {2.0, 10.0}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSink sink;
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, released = false;
        sink.onMessage = [&](const Message& m) {
            if (m.kind != row.stopAt) return;
            std::unique_lock<std::mutex> lock(mutex);
            if (held) return;
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        };
        CSoundSearch search(sink);
        search.Start(Request(input, row.samples));
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return held; });
            search.RequestStop();
            released = true;
            changed.notify_all();
        }
        search.Wait();
        EXPECT_FALSE(search.IsRunning());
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
    CSoundSearch search(sink);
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

}  // namespace
