// Searches over synthetic inputs: what is found where, at which stretch,
// and that the result does not depend on how the input is handed over.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "landmark_test_support.h"

namespace {

using namespace lmtest;
using testdata::Signal;

struct Placed {
    unsigned short index;
    double seconds;  // where the insert starts
    double stretch;  // its length over the sample's
    double gain = 0.5;
};

// Samples 0-2 are chirp sounds, 3 a single tone burst (too few landmarks
// to vote: found by sliding its template; louder, as such sounds must be),
// 4 never occurs.
class SearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sounds = new std::vector<Signal>{Chirps(1), Chirps(2), Chirps(3, 2.5),
                                         testdata::ToneBurst(0.4, 1250.0, 12000.0, kRate, 0.01), Chirps(5)};
        placed = new std::vector<Placed>{{0, 3.0, 1.0},        {1, 9.0, 1.0},    {2, 15.0, 1.0},
                                         {0, 21.0, 1 / 1.015}, {1, 27.0, 1.015}, {3, 33.0, 1.0, 1.0}};
        Signal in = testdata::BrownNoise(std::size_t(40 * kRate), 2500.0, 11);
        for (const Placed& p : *placed) {
            const Signal& s = (*sounds)[p.index];
            testdata::MixAt(in, p.stretch == 1.0 ? s : Played(s, 1.0 / p.stretch), std::size_t(p.seconds * kRate),
                            p.gain);
        }
        input = new std::vector<unsigned char>(Bytes(in));
    }
    static void TearDownTestSuite() {
        delete sounds;
        delete placed;
        delete input;
    }

    void SetUp() override {
        Learn(set, *sounds);
        ASSERT_EQ(m.Init(LandmarkConfig{}), 1);
        ASSERT_EQ(m.AttachSamples(set), int(sounds->size()));
        ASSERT_EQ(m.SetWaveParam(Mono()), 1);
    }

    static std::vector<Signal>* sounds;
    static std::vector<Placed>* placed;
    static std::vector<unsigned char>* input;
    CLandmarkSet set;
    CLandmarkMatch m;
};
std::vector<Signal>* SearchTest::sounds = nullptr;
std::vector<Placed>* SearchTest::placed = nullptr;
std::vector<unsigned char>* SearchTest::input = nullptr;

TEST_F(SearchTest, FindsEveryInsertOnceWithItsSpanAndStretch) {
    const std::vector<LandmarkFind> finds = Feed(m, *input);
    ASSERT_EQ(finds.size(), placed->size());
    for (std::size_t i = 0; i < finds.size(); ++i) {
        const LandmarkFind& f = finds[i];
        const Placed& p = (*placed)[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(f.index, p.index);
        EXPECT_NEAR(f.startSample / kRate, p.seconds, 0.02);
        EXPECT_NEAR(f.stretch, p.stretch, 0.004);
        const double span = double(set.SampleSpanSamples(p.index)) * f.stretch;
        EXPECT_NEAR(double(f.endSample - f.startSample), span, 1.0);
        EXPECT_GT(f.score, 0.7f);
        EXPECT_LE(f.score, 1.0f);
    }
}

// Finds come in start order within a call; the order of the whole list
// follows from it here since the inserts are far apart.
TEST_F(SearchTest, SameFindsHoweverTheInputIsCut) {
    const std::vector<LandmarkFind> whole = Feed(m, *input);
    for (std::size_t piece : {std::size_t(3), std::size_t(4097)}) {
        SCOPED_TRACE(piece);
        m.Restart();
        ExpectSameFinds(Feed(m, *input, piece), whole);
    }
}

// What tuning relies on: the finds at a threshold are exactly the finds
// at a lower one that score at least that much.
TEST_F(SearchTest, RaisingTheThresholdOnlyDropsTheFindsBelowIt) {
    m.SetThreshold(0.0f);
    const std::vector<LandmarkFind> all = Feed(m, *input);
    ASSERT_GT(all.size(), placed->size()) << "no find below the default threshold to drop";
    for (float t : {0.3f, 0.85f, 0.9f}) {
        SCOPED_TRACE(t);
        std::vector<LandmarkFind> expected;
        for (const LandmarkFind& f : all)
            if (CLandmarkMatch::PassesThreshold(f.score, t)) expected.push_back(f);
        m.Restart();
        m.SetThreshold(t);
        ExpectSameFinds(Feed(m, *input), expected);
    }
}

// The tone burst slides on coarse bands, where a burst of noise in its
// band (close partials of random phase) looks much the same: the tone's
// own bins keep such a burst from being taken for it, at any threshold.
TEST_F(SearchTest, ABurstOfNoiseInTheTonesBandIsNotTheToneBurst) {
    for (double width : {250.0, 270.0}) {
        SCOPED_TRACE(width);
        testdata::Xorshift rng(7);
        Signal burst(std::size_t(0.4 * kRate), 0.0f);
        const int partials = int(width / 5.0);
        for (int k = 0; k <= partials; ++k) {
            const Signal t = testdata::Tone(0.4, 1250.0 - width / 2 + 5.0 * k, 12000.0 / std::sqrt(partials + 1.0),
                                            kRate, 6.283 * rng.Uniform());
            for (std::size_t i = 0; i < burst.size(); ++i) burst[i] += t[i];
        }
        testdata::Fade(burst, std::size_t(0.01 * kRate));
        Signal in = testdata::BrownNoise(std::size_t(8 * kRate), 2500.0, 12);
        testdata::MixAt(in, burst, std::size_t(3 * kRate), 1.0);
        m.Restart();
        m.SetThreshold(0.0f);
        for (const LandmarkFind& f : Feed(m, Bytes(in))) EXPECT_NE(f.index, 3) << f.score;
    }
}

TEST_F(SearchTest, PerSampleThresholdsApplyToTheirOwnSample) {
    m.SetThreshold(1, 1.5f);  // nothing scores above 1
    for (const LandmarkFind& f : Feed(m, *input)) EXPECT_NE(f.index, 1);
}

// The first channel of a stereo input is heard, whatever the second holds.
TEST_F(SearchTest, HearsTheFirstChannelOfAStereoInput) {
    const std::vector<LandmarkFind> mono = Feed(m, *input);
    std::vector<unsigned char> stereo;
    for (std::size_t i = 0; i + 1 < input->size(); i += 2)
        stereo.insert(stereo.end(), {(*input)[i], (*input)[i + 1], std::uint8_t(i * 7), std::uint8_t(i * 13)});
    m.Restart();
    ASSERT_EQ(m.SetWaveParam(testdata::Pcm16Format(2, 44100)), 1);
    ExpectSameFinds(Feed(m, stereo, 10001), mono);
}

// Lent threads analyse parts of each block: the same finds to the bit.
class ThreadsEachPart : public ILandmarkParallel {
public:
    void Run(unsigned parts, void (*work)(void*, unsigned), void* ctx) override {
        std::vector<std::thread> threads;
        for (unsigned p = 0; p < parts; ++p) threads.emplace_back(work, ctx, p);
        for (std::thread& t : threads) t.join();
        runs.fetch_add(1);
    }
    std::atomic<int> runs{0};
};

TEST_F(SearchTest, LentThreadsGiveTheSameFinds) {
    const std::vector<LandmarkFind> alone = Feed(m, *input);
    ThreadsEachPart threads;
    m.Restart();
    m.SetParallel(&threads, 3);
    ExpectSameFinds(Feed(m, *input), alone);
    EXPECT_GT(threads.runs.load(), 0);
}

// Three more times the input, hardly more memory (buffers settle at their
// size; by then the prepared templates its candidates ask for are kept, and
// they are bounded apart from the input).
TEST_F(SearchTest, MemoryDoesNotGrowWithTheInput) {
    for (int i = 0; i < 3; ++i) m.Process(input->data(), input->size());
    const std::size_t settled = m.MemoryBytes();
    for (int i = 0; i < 3; ++i) m.Process(input->data(), input->size());
    EXPECT_LT(m.MemoryBytes(), settled + settled / 20);
}

TEST(LandmarkMatch, RefusesInputsItCannotRead) {
    CLandmarkSet set;
    lmtest::Learn(set, {Chirps(1)});
    CLandmarkMatch m;
    ASSERT_EQ(m.Init(LandmarkConfig{}), 1);
    ASSERT_EQ(m.AttachSamples(set), 1);
    tWAVEFORMATEX eightBit = Mono();
    eightBit.wBitsPerSample = 8;
    tWAVEFORMATEX otherRate = testdata::Pcm16Format(1, 48000);
    tWAVEFORMATEX noAlign = Mono();
    noAlign.nBlockAlign = 1;
    for (const tWAVEFORMATEX& f : {eightBit, otherRate, noAlign}) EXPECT_EQ(m.SetWaveParam(f), 0);
}

TEST(LandmarkMatch, AttachesOnlyALearntSetOfItsOwnConfiguration) {
    CLandmarkSet empty;
    ASSERT_EQ(empty.Init(LandmarkConfig{}), 1);
    CLandmarkSet other;
    LandmarkConfig c;
    c.fanOut = 3;
    ASSERT_EQ(other.Init(c), 1);
    const std::vector<unsigned char> b = Bytes(Chirps(1));
    ASSERT_EQ(other.AddSample(b.data(), b.size(), Mono(), 0), 1);
    CLandmarkMatch m;
    ASSERT_EQ(m.Init(LandmarkConfig{}), 1);
    EXPECT_EQ(m.AttachSamples(empty), 0);
    EXPECT_EQ(m.AttachSamples(other), 0);
    EXPECT_EQ(m.SampleCount(), 0u);
}

// A short sound is trusted only where it stands out from the alignments
// around it: alone it is found, and within a train of its own repeats (as
// if the background resembled it everywhere) only the first, whose onset
// the normalisation has not yet tempered, can be.
TEST(LandmarkMatch, AShortSoundAmongItsOwnRepeatsIsNotTrusted) {
    const Signal beep = testdata::ToneBurst(0.15, 1500.0, 12000.0, kRate, 0.01);
    CLandmarkSet set;
    lmtest::Learn(set, {beep});
    Signal in = testdata::BrownNoise(std::size_t(20 * kRate), 2500.0, 5);
    testdata::MixAt(in, beep, std::size_t(3 * kRate), 1.0);
    for (int k = 0; k < 16; ++k) testdata::MixAt(in, beep, std::size_t((10.0 + 0.25 * k) * kRate), 1.0);
    CLandmarkMatch m;
    ASSERT_EQ(m.Init(LandmarkConfig{}), 1);
    ASSERT_EQ(m.AttachSamples(set), 1);
    const std::vector<LandmarkFind> finds = Feed(m, Bytes(in));
    ASSERT_FALSE(finds.empty());
    EXPECT_NEAR(finds[0].startSample / kRate, 3.0, 0.02);
    for (const LandmarkFind& f : finds) EXPECT_FALSE(f.startSample > 10.1 * kRate) << f.startSample / kRate;
}

}  // namespace
