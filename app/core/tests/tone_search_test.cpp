// The tone search over generated dial sequences, and the result line.
#include <gtest/gtest.h>

#include "core_test_support.h"
#include "result_line.h"
#include "harkling_testdata/wav_writer.h"

using namespace coretest;

namespace {

testdata::Signal Dialled(double seconds, const char* keys, double at) {
    testdata::Signal s = testdata::WhiteNoise(testdata::SampleCount(seconds, 44100), 30.0, 3);
    testdata::MixAt(s, testdata::DtmfDial(keys, 0.06, 0.02, 6000.0, 44100), testdata::SampleCount(at, 44100));
    s.resize(testdata::SampleCount(seconds, 44100));
    return s;
}

TEST(ToneSearch, FindsCodesAndKeyPressesInOrder) {
    TempDir dir;
    ToneSearchRequest request;
    request.inputPath = dir.Mono("in.wav", Dialled(6.0, "7569512", 2.0));
    request.codes = {"5695", "12", "95"};
    request.reportDigits = true;
    const ToneSearchResult result = RunToneSearch(request);
    ASSERT_TRUE(result.ok) << result.reason;

    std::string keys, codes;
    std::uint64_t last = 0;
    for (const ToneDetection& d : result.detections) {
        // A key press is placed at its start, a code at its end.
        const std::uint64_t at = d.kind == ToneDetection::Kind::Digit ? d.startSample : d.endSample;
        EXPECT_GE(at, last) << "detections must come in time order";
        last = at;
        if (d.kind == ToneDetection::Kind::Digit) {
            keys += d.digit;
            // 60 ms tones, heard in whole 10 ms blocks.
            EXPECT_NEAR(double(d.endSample - d.startSample) / 44100, 0.06, 0.0101) << d.digit;
        } else {
            codes += std::to_string(d.codeIndex) + ":" + d.code + " ";
        }
    }
    EXPECT_EQ(keys, "7569512");
    // "95" completes on the same key as "5695", and comes after it.
    EXPECT_EQ(codes, "0:5695 2:95 1:12 ");
    // Keys every 80 ms from 2 s: the last starts at 2.48 s and is taken at
    // the end of its first whole 10 ms block.
    EXPECT_NEAR(double(result.detections.back().endSample) / 44100, 2.495, 0.015);
}

// The telephone profile decodes even a 44.1 kHz WAV to 8 kHz, yet reports
// in the file's own frames; it takes every press as a digit (so "55" can
// match) and hears neither the 20 ms keys nor the off-frequency ones that
// the exact profile takes.
TEST(ToneSearch, TelephoneProfile) {
    TempDir dir;
    testdata::Signal s = Dialled(6.0, "7569512", 1.0);
    testdata::MixAt(s, testdata::DtmfDial("55", 0.06, 0.06, 6000.0, 44100), testdata::SampleCount(3.0, 44100));
    testdata::MixAt(s, testdata::DtmfDial("3", 0.02, 0.02, 6000.0, 44100), testdata::SampleCount(4.0, 44100));
    // Key 9 at +3 %: 877.6 Hz and 1521.3 Hz.
    testdata::MixAt(s, testdata::Tone(0.08, 852 * 1.03, 6000.0, 44100), testdata::SampleCount(4.5, 44100));
    testdata::MixAt(s, testdata::Tone(0.08, 1477 * 1.03, 6000.0, 44100), testdata::SampleCount(4.5, 44100));
    ToneSearchRequest request;
    request.inputPath = dir.Mono("in.wav", s);
    request.codes = {"5695", "55"};
    request.reportDigits = true;
    const auto heard = [&](ToneProfile profile) {
        request.profile = profile;
        const ToneSearchResult result = RunToneSearch(request);
        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(result.sampleRate, 44100u);
        std::string out;
        for (const ToneDetection& d : result.detections)
            out += d.kind == ToneDetection::Kind::Digit ? std::string(1, d.digit) : "[" + d.code + "]";
        return out;
    };
    EXPECT_EQ(heard(ToneProfile::Telephone), "75695[5695]1255[55]");
    EXPECT_EQ(heard(ToneProfile::Exact), "75695[5695]125539");
}

// A code of more than four keys raises the sequence capacity to fit it.
TEST(ToneSearch, LongCodesFit) {
    TempDir dir;
    ToneSearchRequest request;
    request.inputPath = dir.Mono("in.wav", Dialled(4.0, "1234567", 1.0));
    request.codes = {"1234567"};
    const ToneSearchResult result = RunToneSearch(request);
    ASSERT_TRUE(result.ok) << result.reason;
    ASSERT_EQ(result.detections.size(), 1u);
    EXPECT_EQ(result.detections[0].code, "1234567");
}

// Mono 10 s: blocks of 16384 bytes, 53 full and one of 13648; the
// position never goes back and ends at the range, 882000.
TEST(ToneSearch, ProgressRunsOverTheDataChunk) {
    TempDir dir;
    std::vector<std::uint64_t> positions;
    std::uint64_t range = 0;
    ToneSearchRequest request;
    request.inputPath = dir.Mono("in.wav", Dialled(10.0, "5695", 1.0));
    const ToneSearchResult result = RunToneSearch(request, [&](std::uint64_t p, std::uint64_t r) {
        positions.push_back(p);
        range = r;
    });
    ASSERT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(range, 882000u);
    ASSERT_EQ(positions.size(), 55u);  // 0, then one per block
    EXPECT_EQ(positions[1], 16384u);
    EXPECT_EQ(positions[53], 53u * 16384);
    EXPECT_EQ(positions.back(), 882000u);
    ASSERT_EQ(result.detections.size(), 1u);
    EXPECT_EQ(result.detections[0].codeIndex, 0);
}

// One bad code refuses the whole search before the input is read, naming
// the code: registering the rest would shift every later code's index (so
// results would name the wrong code), and an empty code would match after
// every key press.
TEST(ToneSearch, BadCodesRefuseTheSearch) {
    TempDir dir;
    const std::string input = dir.Mono("in.wav", Dialled(3.0, "5695", 1.0));
    const struct {
        std::string code;
        const char* reasonPart;
    } rows[] = {
        {"", "at least one key"},
        {"56a5", "'a'"},
        {"5 6", "' '"},
        {std::string(256, '5'), "at most 255"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code.substr(0, 8));
        EXPECT_NE(ToneCodeProblem(row.code), "");
        ToneSearchRequest request;
        request.inputPath = input;
        request.codes = {"5695", row.code, "95"};
        bool read = false;
        const ToneSearchResult result = RunToneSearch(request, [&](std::uint64_t, std::uint64_t) { read = true; });
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason.rfind("code 2 '", 0), 0u) << result.reason;
        EXPECT_NE(result.reason.find(row.reasonPart), std::string::npos) << result.reason;
        EXPECT_TRUE(result.detections.empty());
        EXPECT_FALSE(read);
    }
    for (const char* good : {"0", "123A456B789C*0#D", "#"}) EXPECT_EQ(ToneCodeProblem(good), "") << good;
    EXPECT_EQ(ToneCodeProblem(std::string(255, '5')), "");
}

TEST(ToneSearch, RefusedInputSaysWhy) {
    TempDir dir;
    const std::string path = dir.Path("in.wav");
    testdata::WriteWav16(path, std::vector<std::int16_t>(96000, 0), 1, 4000);
    bool called = false;
    ToneSearchRequest request;
    request.inputPath = path;
    const ToneSearchResult result = RunToneSearch(request, [&](std::uint64_t, std::uint64_t) { called = true; });
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.reason.find("4000 Hz"), std::string::npos) << result.reason;
    EXPECT_FALSE(called);
}

TEST(ResultLine, TimeFieldAndPath) {
    const struct {
        std::uint32_t seconds;
        const char* line;
    } rows[] = {
        {0, "00:00:00      a.wav"},       {65, "00:01:05      a.wav"},
        {3725, "01:02:05      a.wav"},    {90187, "25:03:07      a.wav"},  // past a day: no wrap at 24 h
        {360000, "100:00:00      a.wav"}, {4294967295u, "1193046:28:15      a.wav"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(FormatResultLine(row.seconds, "a.wav"), row.line);
    }
}

// The shorter and the exact styles of the same clock.
TEST(ResultLine, TimeStyles) {
    const struct {
        std::uint64_t seconds;
        unsigned ms;
        TimeStyle style;
        const char* text;
    } rows[] = {
        {0, 7, TimeStyle::Milliseconds, "00:00:00.007"},
        {90187, 999, TimeStyle::Milliseconds, "25:03:07.999"},
        {59, 0, TimeStyle::Minutes, "0:59"},
        {5400, 0, TimeStyle::Minutes, "90:00"},
        {300, 0, TimeStyle::Hours, "0:05:00"},
        {90187, 0, TimeStyle::Hours, "25:03:07"},
        {90187, 500, TimeStyle::Line, "25:03:07"},  // no fraction in a result line
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(FormatResultTime(row.seconds, row.style, row.ms), row.text);
    }
}

}  // namespace
