// One long input, many patterns, matched on several threads: the search
// posts what it posts on one thread, event for event. Built into the
// stress tests, so ThreadSanitizer watches the threads too.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "core_test_support.h"
#include "harkling_testdata/wav_writer.h"
#include "envelope_matcher.h"
#include "learnt_samples_data.h"
#include "parallel_matcher.h"
#include "part_threads.h"
#include "standard_detector.h"

using namespace coretest;

namespace {

// Sounds mixed into brown noise at staggered times, each sound a sample,
// with a few stretches of the input itself as further samples (those match
// where they were cut from, and their neighbours partly).
struct ManyPatterns {
    TempDir dir;
    std::vector<std::string> samples;
    std::string input;

    ManyPatterns() {
        testdata::Signal in = testdata::BrownNoise(testdata::SampleCount(45.0, 44100.0), 300.0, 21);
        for (int k = 0; k < 12; ++k) {
            const testdata::Signal motif = Motif(1.1 + 0.35 * (k % 7), 30 + std::uint64_t(k));
            testdata::MixAt(in, motif, testdata::SampleCount(0.5 + 3.5 * k, 44100.0));
            testdata::MixAt(in, motif, testdata::SampleCount(2.0 + 3.3 * ((k * 5) % 12), 44100.0), 0.8);
            samples.push_back(dir.Mono("motif" + std::to_string(k) + ".wav", motif));
        }
        // The first sound once more as another sample (both match in the
        // same frame), and mixed in so that it ends 30 ms before the input.
        const testdata::Signal first = Motif(1.1, 30);
        samples.push_back(dir.Mono("motif0-again.wav", first));
        testdata::MixAt(in, first, in.size() - first.size() - testdata::SampleCount(0.03, 44100.0));
        for (int k = 0; k < 10; ++k) {
            const std::size_t at = testdata::SampleCount(1.0 + 4.1 * k, 44100.0);
            const testdata::Signal cut(in.begin() + long(at), in.begin() + long(at + 60000 + 7000 * k));
            samples.push_back(dir.Mono("cut" + std::to_string(k) + ".wav", cut));
        }
        input = dir.Mono("input.wav", in);
    }
};

// What a search posts; with `stopAtBlock`, asked to stop (from the sink)
// when the progress of that block comes, so the same blocks are fed.
std::vector<SearchEvent> Events(const ManyPatterns& scene, int threads, std::size_t stopAtBlock = 0) {
    SoundSearchRequest request(scene.input);
    request.samplePaths = scene.samples;
    request.threshold = 0.6f;
    request.sampleThresholds = {std::nullopt, 0.45f, std::nullopt, 0.8f};  // entries 1 and 3 their own
    request.matchThreads = threads;
    RecordingSink sink;
    CSearchJob search(sink);
    std::size_t blocks = 0;
    sink.onMessage = [&](const Message& m) {
        if (m.kind == Message::Progress && ++blocks == stopAtBlock) search.RequestStop();
    };
    search.Start(request);
    search.Wait();
    const auto done = sink.OfKind(Message::Done);
    EXPECT_EQ(done.size(), 1u);
    if (!done.empty()) {
        EXPECT_EQ(done[0].done.end, stopAtBlock ? SearchEnd::Stopped : SearchEnd::Finished) << done[0].done.reason;
        EXPECT_EQ(done[0].done.learntCount, scene.samples.size());
    }
    EXPECT_EQ(sink.OfKind(Message::Progress).size(), stopAtBlock ? stopAtBlock : blocks);
    std::vector<SearchEvent> events;
    for (const Message& m : sink.OfKind(Message::Event)) events.push_back(m.event);
    return events;
}

// The sample bytes of a WAV file the test data writer wrote.
std::vector<unsigned char> SampleBytes(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    bytes.erase(bytes.begin(), bytes.begin() + std::min<std::size_t>(44, bytes.size()));  // its plain header
    return bytes;
}

// What was reported for one block.
struct BlockFinds {
    std::uint64_t tag;
    std::vector<CParallelMatcher::Event> events;
};

// The first `blocks` blocks of `bytes` (all when 0) in pieces of `block`
// bytes, through one detector with every pattern of the set when `threads`
// is 0, else through the pipeline on that many threads; pattern 1 has a
// threshold of its own.
std::vector<BlockFinds> FindsByBlock(const CPatternSet& set, int threads, const std::vector<unsigned char>& bytes,
                                     std::size_t block, std::size_t blocks, PipelineShaping shaping = {}) {
    std::vector<BlockFinds> out;
    const auto each = [&](const auto& feed) {
        for (std::size_t at = 0, tag = 0; at < bytes.size() && (blocks == 0 || tag < blocks); at += block, ++tag)
            feed(bytes.data() + at, int(std::min(block, bytes.size() - at)), tag);
    };
    if (threads == 0) {
        CMotifscan d;
        EXPECT_EQ(standard_detector::Init(d), 1);
        EXPECT_EQ(d.AttachPatterns(set), set.GetPatternCount());
        d.SetThreshold(0.6f, 0.2f);
        d.SetPatternThreshold(1, 0.45f);
        each([&](const unsigned char* data, int n, std::uint64_t tag) {
            d.Process(data, n);
            BlockFinds finds{tag, {}};
            for (unsigned short k = 0; k < d.GetEventCount(); ++k)
                finds.events.push_back({d.GetEvent(k), d.GetEventSampleCount(k), d.GetEventScore(k)});
            d.ClearEventList();
            if (!finds.events.empty()) out.push_back(std::move(finds));
        });
        return out;
    }
    CParallelMatcher matcher(
        threads,
        [&](std::uint64_t tag, const std::vector<CParallelMatcher::Event>& found) {
            out.push_back({tag, found});
        },
        shaping);
    const std::vector<std::optional<float>> own = {std::nullopt, 0.45f};
    EXPECT_TRUE(matcher.Start(set, 0.6f, 0.2f, own, testdata::Pcm16Format(1, 44100)));
    each([&](const unsigned char* data, int n, std::uint64_t tag) { matcher.Feed(data, n, tag); });
    matcher.Finish();
    return out;
}

void ExpectSameEvents(const std::vector<SearchEvent>& many, const std::vector<SearchEvent>& one) {
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(many[i].patternIndex, one[i].patternIndex);
        EXPECT_EQ(many[i].seconds, one[i].seconds);
        EXPECT_EQ(many[i].endSample, one[i].endSample);
        EXPECT_EQ(std::memcmp(&many[i].score, &one[i].score, sizeof(float)), 0);
        EXPECT_EQ(many[i].samplePath, one[i].samplePath);
    }
}

TEST(ParallelMatching, ThreadsPostWhatOneThreadPosts) {
    const ManyPatterns scene;
    const std::vector<SearchEvent> one = Events(scene, 1);
    ASSERT_GE(one.size(), 20u);
    for (const int threads : {2, 3}) {
        SCOPED_TRACE(threads);
        ExpectSameEvents(Events(scene, threads), one);
    }
}

// Stopped: the finds of every block fed before the stop, also those the
// threads still held (up to some seconds of input), as on one thread.
TEST(ParallelMatching, AStoppedSearchKeepsItsFinds) {
    const ManyPatterns scene;
    for (const std::size_t stopAt : {std::size_t(3), std::size_t(60), std::size_t(150)}) {
        SCOPED_TRACE(stopAt);
        const std::vector<SearchEvent> one = Events(scene, 1, stopAt);  // checks it stopped there
        if (stopAt > 3) { ASSERT_GT(one.size(), 0u); }
        ExpectSameEvents(Events(scene, 2, stopAt), one);
    }
}

// Fed directly: tags come back in block order, each block's events with
// the end sample counts of that block, and Finish reports the last ones.
TEST(ParallelMatching, BlocksComeBackInOrderWithTheirOwnEvents) {
    const ManyPatterns scene;
    auto learnt = CLearntSamples::Learn(SoundMatcherKind::Envelope, scene.samples);
    ASSERT_TRUE(learnt);
    const std::vector<unsigned char> bytes = SampleBytes(scene.input);
    ASSERT_FALSE(bytes.empty());

    std::vector<std::uint64_t> tags;
    std::size_t events = 0;
    std::vector<unsigned long long> blockEnds;
    CParallelMatcher matcher(2, [&](std::uint64_t tag, const std::vector<CParallelMatcher::Event>& found) {
        ASSERT_FALSE(found.empty());
        ASSERT_TRUE(tags.empty() || tag > tags.back());
        tags.push_back(tag);
        for (const auto& e : found) {
            EXPECT_LE(e.endSample, blockEnds[tag]);
            EXPECT_GT(e.endSample, tag == 0 ? 0 : blockEnds[tag - 1]);
        }
        events += found.size();
    });
    ASSERT_TRUE(
        matcher.Start(LearntAs<CEnvelopeSet>(*learnt).Patterns(), 0.6f, 0.2f, {}, testdata::Pcm16Format(1, 44100)));
    // Two frames a block: many events end a block exactly.
    const std::size_t block = 2 * 46;
    for (std::size_t at = 0, tag = 0; at < bytes.size(); at += block, ++tag) {
        const std::size_t n = std::min(block, bytes.size() - at);
        blockEnds.push_back((at + n) / 2);
        matcher.Feed(bytes.data() + at, int(n), tag);
    }
    matcher.Finish();
    EXPECT_GE(events, 20u);
    ASSERT_FALSE(tags.empty());
    EXPECT_GE(blockEnds[tags.back()], blockEnds.back() - 44100 / 10) << "the sound at the very end";
}

// The pipeline against one detector, block by block: the same blocks
// report, with the same events in the same order, score bits included, for
// one slice of patterns and several, block sizes that end frames anywhere
// (and blocks shorter than a frame), inputs cut off after some blocks, and
// one slice switching between the pipeline and the caller's thread alone
// every few blocks (epochs of 3 and 1 blocks, each shape timed every other
// epoch at least).
TEST(ParallelMatching, PipelineReportsWhatOneDetectorReportsBlockByBlock) {
    const ManyPatterns scene;
    const std::vector<unsigned char> bytes = SampleBytes(scene.input);
    ASSERT_FALSE(bytes.empty());
    // Two patterns (one slice on any threads) and all of them (a slice per thread).
    const std::vector<std::string> two(scene.samples.begin(), scene.samples.begin() + 2);
    const auto fewLearnt = CLearntSamples::Learn(SoundMatcherKind::Envelope, two);
    const auto allLearnt = CLearntSamples::Learn(SoundMatcherKind::Envelope, scene.samples);
    ASSERT_TRUE(fewLearnt && allLearnt);
    const CPatternSet& few = LearntAs<CEnvelopeSet>(*fewLearnt).Patterns();
    const CPatternSet& all = LearntAs<CEnvelopeSet>(*allLearnt).Patterns();
    const struct Row {
        const char* name;
        const CPatternSet& set;
        int threads;
        std::size_t block, blocks;  // bytes a block; blocks fed (0: all)
        std::size_t leastFinds;
        PipelineShaping shaping;
    } rows[] = {
        {"few, reads of the search", few, 2, 16384, 0, 2, {}},
        {"few, shapes switching every 3 blocks", few, 2, 2 * 4099, 0, 2, {3, 1}},
        {"few, shapes switching every block", few, 3, 2 * 69, 20000, 1, {1, 1}},
        {"few, odd sample counts", few, 2, 2 * 4099, 0, 2, {}},
        {"all, reads of the search", all, 2, 16384, 0, 20, {}},
        {"all, three frames a block", all, 2, 2 * 69, 0, 20, {}},
        {"all, three threads, odd samples", all, 3, 2 * 1021, 0, 20, {}},
        {"all, stopped mid-input", all, 2, 2 * 4099, 120, 5, {}},
        {"all, blocks shorter than a frame", all, 2, 2 * 7, 40000, 5, {}},
        {"few, stopped early", few, 3, 16384, 20, 1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<BlockFinds> one = FindsByBlock(row.set, 0, bytes, row.block, row.blocks);
        std::size_t finds = 0;
        for (const BlockFinds& b : one) finds += b.events.size();
        ASSERT_GE(finds, row.leastFinds) << "too few finds to compare";
        const std::vector<BlockFinds> many =
            FindsByBlock(row.set, row.threads, bytes, row.block, row.blocks, row.shaping);
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t i = 0; i < one.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(many[i].tag, one[i].tag);
            ASSERT_EQ(many[i].events.size(), one[i].events.size());
            for (std::size_t k = 0; k < one[i].events.size(); ++k) {
                const CParallelMatcher::Event &a = many[i].events[k], &b = one[i].events[k];
                EXPECT_EQ(a.pattern, b.pattern);
                EXPECT_EQ(a.endSample, b.endSample);
                EXPECT_EQ(std::memcmp(&a.score, &b.score, sizeof(float)), 0);
            }
        }
    }
}

// The shape whose latest epoch was faster runs on; the other is timed
// first, again at once when the running one's epoch was slower than the
// other's latest, and again after `hold` epochs, a hold that doubles with
// each probe lost and returns to `hold` when a probe wins.
TEST(ShapeChoice, RunsTheFasterShapeAndTimesTheOtherAgain) {
    using S = CShapeChoice::Shape;
    const S P = S::Pipeline, O = S::OneThread;
    const struct Row {
        const char* name;
        int hold;
        std::vector<double> seconds;  // of consecutive epochs
        std::vector<S> shapes;        // of the epoch each opens, the first excluded
    } rows[] = {
        {"pipeline faster", 3, {1.0, 1.2, 1.0, 1.0, 1.0, 1.2, 1.0}, {O, P, P, P, O, P, P}},
        {"one thread faster", 3, {1.2, 1.0, 1.0, 1.0, 1.3, 1.0}, {O, O, O, P, O, O}},
        {"the running shape slows", 8, {1.0, 1.2, 1.0, 1.3, 1.1, 1.0}, {O, P, P, O, O, O}},
        {"hold of one, doubled by each lost probe",
         1,
         {1.0, 1.2, 1.0, 1.2, 1.0, 1.0, 1.2, 1.0, 1.0, 1.0, 1.0},
         {O, P, O, P, P, O, P, P, P, P, O}},
        {"a won probe resets the hold", 1, {1.0, 1.2, 1.0, 1.2, 1.0, 1.0, 0.9, 0.9, 1.0}, {O, P, O, P, P, O, O, P, O}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CShapeChoice choice(row.hold);
        EXPECT_EQ(choice.Current(), P);
        std::vector<S> shapes;
        for (double t : row.seconds) shapes.push_back(choice.EpochDone(t));
        EXPECT_EQ(shapes, row.shapes);
    }
}

}  // namespace

namespace {

// Helpers the system refuses to start leave their parts to the calling
// thread: every part still runs once per block, however many started.
TEST(PartThreads, HelpersThatCannotStartLeaveTheirPartsToTheCaller) {
    for (unsigned allowed : {0u, 1u, 3u}) {
        SCOPED_TRACE(allowed);
        unsigned started = 0;
        CPartThreads threads(3, [&](std::function<void()> body) {
            if (started == allowed)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread(std::move(body));
        });
        EXPECT_EQ(threads.Helpers(), allowed);
        std::array<std::atomic<int>, 4> runs{};
        for (int block = 0; block < 3; ++block)
            threads.Run(
                4, [](void* ctx, unsigned part) { (*static_cast<std::array<std::atomic<int>, 4>*>(ctx))[part]++; },
                &runs);
        for (const std::atomic<int>& part : runs) EXPECT_EQ(part.load(), 3);
    }
}

}  // namespace
