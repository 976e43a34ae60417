// Learning: quiet ends trimmed, and recordings that cannot make a template
// refused with a reason.
#include <gtest/gtest.h>

#include "spec_test_support.h"

using namespace spectest;
using testdata::Signal;

namespace {

TEST(SpecLearning, QuietEndsAreTrimmed) {
    CSpecMatch m;
    ASSERT_EQ(m.Init(SpecConfig{}), 1);
    const Signal call = testdata::Chirp(0.5, 1000.0, 3000.0, 8000.0, kRate);
    Signal padded(44100 / 2, 0.0f);
    testdata::MixAt(padded, testdata::WhiteNoise(padded.size(), 30.0, 2), 0);  // -48 dB below the call
    testdata::Append(padded, call);
    testdata::Append(padded, Signal(44100 / 3, 0.0f));
    Learn(m, {call, padded});
    // Frames that reach into the call on either side count as loud: at most
    // (frameSize / hop - 1) more on each end, and one more where the
    // framings shifted by up to half a hop reach it.
    const unsigned spare = m.Config().frameSize / m.Config().hop - 1 + (m.Config().templatePhases > 1 ? 1 : 0);
    // The padded recording holds the whole call, so trimming may never cut it below the bare
    // template's length.
    EXPECT_GE(m.TemplateFrames(1), m.TemplateFrames(0));
    // Both ends can keep up to `spare` extra frames. For example, with frameSize four hops long
    // and more than one phase, spare is 3 + 1 = 4, which allows up to 8 extra frames.
    EXPECT_LE(m.TemplateFrames(1), m.TemplateFrames(0) + 2 * spare);
}

// A sample file 26 dB quieter gives the same template: PCEN sees every
// sample at one level.
TEST(SpecLearning, TheSampleFilesLevelDoesNotMatter) {
    Signal call = testdata::Chirp(0.5, 1000.0, 3000.0, 8000.0, kRate);
    // The noise gives the sample some texture, so that a difference in level would show in its
    // band values.
    testdata::MixAt(call, testdata::WhiteNoise(call.size(), 400.0, 6), 0);
    Signal quiet = call;
    // A factor of 0.05 is about 26 dB quieter (20·log10 0.05 ≈ −26).
    for (float& v : quiet) v *= 0.05f;
    Signal input = testdata::WhiteNoise(2 * 44100, 1500.0, 7);
    testdata::MixAt(input, call, 30000, 0.3);
    std::vector<std::vector<SpecFind>> finds;
    for (const Signal& sample : {call, quiet}) {
        // Each sample gets a fresh matcher, so the two templates never compete for the same
        // insertion.
        CSpecMatch m;
        ASSERT_EQ(m.Init(SpecConfig{}), 1);
        Learn(m, {sample});
        m.SetThreshold(0.5f);
        finds.push_back(Feed(m, Bytes(input)));
    }
    ASSERT_EQ(finds[0].size(), 1u);
    ASSERT_EQ(finds[1].size(), 1u);
    EXPECT_EQ(finds[1][0].endSample, finds[0][0].endSample);
    EXPECT_NEAR(finds[1][0].score, finds[0][0].score, 0.01);
}

// One matcher is reused for every row, and each row must be refused with 0 and a reason that
// contains the expected phrase. At the end, no row may have left a template behind.
TEST(SpecLearning, UnusableRecordingsAreRefusedWithAReason) {
    CSpecMatch m;
    ASSERT_EQ(m.Init(SpecConfig{}), 1);
    Signal click(44100, 0.0f);
    // One spike in a second of silence is loud in only a few frames, so it is long enough to
    // analyse but too short once trimmed.
    click[20000] = 20000.0f;
    tWAVEFORMATEX rate48 = testdata::Pcm16Format(1, 48000);
    tWAVEFORMATEX eightBit = Mono();
    // Only the sample width differs from the 44100 Hz format the matcher expects.
    eightBit.wBitsPerSample = 8;
    struct Row {
        const char* name;
        Signal sound;
        tWAVEFORMATEX format;
        const char* reason;
    } rows[] = {
        {"digital silence", Signal(44100, 0.0f), Mono(), "silent"},
        {"dither only", testdata::WhiteNoise(44100, 0.5, 1), Mono(), "silent"},
        {"shorter than a frame", testdata::WhiteNoise(1000, 5000.0, 1), Mono(), "shorter than one analysis frame"},
        {"one click", click, Mono(), "too short"},
        {"too long", testdata::WhiteNoise(20 * 44100, 5000.0, 1), Mono(), "too long"},
        {"other rate", testdata::WhiteNoise(44100, 5000.0, 1), rate48, "sample rate 48000"},
        {"8 bit", testdata::WhiteNoise(44100, 5000.0, 1), eightBit, "16-bit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<unsigned char> b = Bytes(row.sound);
        SpecRefusal why;
        EXPECT_EQ(m.AddTemplate(b.data(), b.size(), row.format, 0, &why), 0);
        EXPECT_NE(why.text.find(row.reason), std::string::npos) << why.text;
    }
    EXPECT_EQ(m.TemplateCount(), 0u);
}

TEST(SpecLearning, TemplatesAreRefusedOnceTheInputFlows) {
    CSpecMatch m;
    ASSERT_EQ(m.Init(SpecConfig{}), 1);
    const std::vector<unsigned char> b = Bytes(testdata::WhiteNoise(44100, 5000.0, 1));
    // Feeding any input, even these same noise bytes, starts the stream. After that, learning is
    // refused until Restart.
    m.Process(b.data(), b.size());
    SpecRefusal why;
    EXPECT_EQ(m.AddTemplate(b.data(), b.size(), Mono(), 0, &why), 0);
    EXPECT_FALSE(why.text.empty());
    m.Restart();
    EXPECT_EQ(m.AddTemplate(b.data(), b.size(), Mono(), 0, &why), 1);
}

TEST(SpecLearning, BadConfigurationsAreRefused) {
    // The lambda copies the default configuration and applies one change, so each entry is wrong
    // in only one way.
    const auto with = [](auto change) {
        SpecConfig c;
        change(c);
        return c;
    };
    const SpecConfig bad[] = {
        with([](SpecConfig& c) { c.frameSize = 1000; }),
        with([](SpecConfig& c) { c.hop = 0; }),
        with([](SpecConfig& c) { c.highHz = 30000.0f; }),
        with([](SpecConfig& c) { c.bands = 1; }),
        with([](SpecConfig& c) {
            c.bands = 128;
            c.frameSize = 256;
        }),  // bands without bins
        with([](SpecConfig& c) { c.blockFrames = 4; }),
    };
    for (const SpecConfig& c : bad) {
        CSpecMatch m;
        // Init must fail, and the matcher it leaves must then refuse both learning and input, with
        // 0.
        EXPECT_EQ(m.Init(c), 0);
        const std::vector<unsigned char> b = Bytes(testdata::WhiteNoise(44100, 5000.0, 1));
        EXPECT_EQ(m.AddTemplate(b.data(), b.size(), Mono(), 0), 0);
        EXPECT_EQ(m.Process(b.data(), b.size()), 0);
    }
}

}  // namespace
