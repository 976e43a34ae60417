// The telephone profile through CDialwatch: set-up, key presses and their
// times, gaps and pauses, codes over separate presses, streaming; and the
// key-press report of the exact profile.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dialwatch.h"
#include "tone_signal.h"

using namespace tonetest;

namespace {

// Keys and silences at -16 dBFS per tone: "5:60,_:40,5:60" is key 5 for
// 60 ms, 40 ms of silence, key 5 again.
std::vector<std::int16_t> Dial(const std::string& script, std::uint32_t rate) {
    std::vector<double> v;
    std::size_t at = 0;
    for (std::size_t i = 0; i < script.size();) {
        const char key = script[i];
        const std::size_t comma = script.find(',', i);
        const int ms = std::stoi(script.substr(i + 2, comma - i - 2));
        const auto count = static_cast<std::size_t>(rate) * ms / 1000;
        if (key == '_') {
            v.resize(at + count, 0.0);
        } else {
            AddTones(v, at, count, rate, KeyTones(key, 5193, 5193));
        }
        at += count;
        i = comma == std::string::npos ? script.size() : comma + 1;
    }
    v.resize(at + rate / 10, 0.0);
    return Quantise(v);
}

struct Heard {
    std::string keys;
    std::vector<TONE_KEY_PRESS> presses;
    std::vector<unsigned short> events;
};

Heard Feed(CDialwatch& d, const std::vector<std::int16_t>& samples, std::size_t chunk = 0) {
    d.ReportDigits(1);
    const auto bytes = Bytes(samples);
    Heard h;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = chunk == 0 ? bytes.size() : std::min(chunk * 2, bytes.size() - at);
        if (d.Process(bytes.data() + at, static_cast<int>(n)))
            for (unsigned short k = 0; k < d.GetEventCount(); ++k) h.events.push_back(d.GetEvent(k));
        d.ClearEvents();
        at += n;
    }
    d.FinishKeyPress();
    for (unsigned short i = 0; i < d.GetKeyPressCount(); ++i) {
        h.presses.push_back(d.GetKeyPress(i));
        h.keys += static_cast<char>(h.presses.back().digit);
    }
    return h;
}

Heard Telephone(const std::vector<std::int16_t>& samples, std::uint32_t rate = 8000,
                const std::vector<std::string>& codes = {}) {
    CDialwatch d;
    for (const std::string& c : codes)
        d.AddCode(reinterpret_cast<const unsigned char*>(c.data()), static_cast<unsigned char>(c.size()));
    EXPECT_EQ(d.InitTelephoneDTMF(Format(rate), 0, 8, 0), 1);
    return Feed(d, samples);
}

TEST(TelephoneProfile, GapsPausesAndRates) {
    const struct {
        const char* script;
        std::uint32_t rate;
        const char* keys;
    } rows[] = {
        {"1:50,_:60,2:50,_:60,3:50", 8000, "123"},
        {"1:50,_:60,2:50,_:60,3:50", 16000, "123"},
        {"1:50,_:60,2:50,_:60,3:50", 44100, "123"},
        {"5:60,_:15,5:60", 8000, "5"},  // a dropout is bridged
        {"5:60,_:20,5:60", 8000, "5"},
        {"5:60,_:40,5:60", 8000, "55"},  // a pause is not
        {"5:60,9:60", 8000, "59"},       // a key change without a pause
        {"5:20,_:40,5:20", 8000, ""},    // too short, however often
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.script) + " at " + std::to_string(row.rate));
        EXPECT_EQ(Telephone(Dial(row.script, row.rate), row.rate).keys, row.keys);
    }
}

TEST(TelephoneProfile, PressTimesFollowTheTone) {
    // Key 8 from 100 ms to 180 ms: heard from the first whole window on, to
    // within a block of its true ends.
    const Heard h = Telephone(Dial("_:100,8:80", 8000));
    ASSERT_EQ(h.keys, "8");
    const TONE_KEY_PRESS& p = h.presses[0];
    EXPECT_GE(p.startSample, 800u);
    EXPECT_LE(p.startSample, 800u + 80u);
    EXPECT_EQ(p.acceptSample, p.startSample + 240u);
    EXPECT_GE(p.endSample, 1440u - 80u);
    EXPECT_LE(p.endSample, 1440u + 80u);
}

TEST(TelephoneProfile, CodesCountEveryPressAndForgetAfterSilence) {
    // "11" can never match in the exact profile; two presses are two digits here.
    EXPECT_EQ(Telephone(Dial("1:50,_:60,1:50", 8000), 8000, {"11"}).events, std::vector<unsigned short>{0});
    // One second between keys keeps the sequence, more than three start a new one.
    EXPECT_EQ(Telephone(Dial("1:50,_:1000,2:50", 8000), 8000, {"12"}).events, std::vector<unsigned short>{0});
    EXPECT_TRUE(Telephone(Dial("1:50,_:3200,2:50", 8000), 8000, {"12"}).events.empty());
}

TEST(TelephoneProfile, SetUpRefusalsAndThreshold) {
    CDialwatch d;
    EXPECT_EQ(d.InitTelephoneDTMF(Format(7999), 0, 4, 0), 0);  // the harmonics need 8 kHz
    EXPECT_EQ(d.InitTelephoneDTMF(Format(8000), 0, 0, 0), 0);
    // The limits are fixed: the exact profile's threshold changes nothing.
    const auto tape = Dial("4:50,_:60,7:50", 8000);
    for (float t : {0.0f, 0.7f, 3.0f}) {
        SCOPED_TRACE(t);
        CDialwatch e;
        ASSERT_EQ(e.InitTelephoneDTMF(Format(8000), 0, 4, 0), 1);
        e.SetThreshold(t);
        EXPECT_EQ(Feed(e, tape).keys, "47");
    }
    // Back to the exact profile: a 20 ms key is heard again.
    CDialwatch f;
    ASSERT_EQ(f.InitTelephoneDTMF(Format(8000), 0, 4, 0), 1);
    ASSERT_EQ(f.InitDTMF(Format(8000), 0, 4, 0), 1);
    f.SetThreshold(0.7f);
    EXPECT_EQ(Feed(f, Dial("6:20", 8000)).keys, "6");
}

TEST(TelephoneProfile, ChunkSizesDoNotMatter) {
    const auto tape = Dial("1:45,_:45,1:45,_:200,9:60,#:60,_:40,D:41", 8000);
    const Heard whole = Telephone(tape, 8000, {"11", "9#"});
    ASSERT_EQ(whole.keys, "119#D");
    std::mt19937 rng(3);
    for (int round = 0; round < 5; ++round) {
        CDialwatch d;
        const unsigned char c1[] = {'1', '1'}, c2[] = {'9', '#'};
        d.AddCode(c1, 2);
        d.AddCode(c2, 2);
        ASSERT_EQ(d.InitTelephoneDTMF(Format(8000), 0, 8, 0), 1);
        const Heard h = Feed(d, tape, 1 + rng() % 300);
        EXPECT_EQ(h.keys, whole.keys);
        EXPECT_EQ(h.events, whole.events);
        for (std::size_t i = 0; i < h.presses.size() && i < whole.presses.size(); ++i) {
            EXPECT_EQ(h.presses[i].startSample, whole.presses[i].startSample);
            EXPECT_EQ(h.presses[i].endSample, whole.presses[i].endSample);
        }
    }
}

TEST(ExactKeyPresses, RunFromAcceptanceToTheLastBlockOfTheDigit) {
    constexpr int kBlock = 441;
    CDialwatch d;
    ASSERT_EQ(d.InitDTMF(Format(44100), 0, 4, 0), 1);
    d.SetThreshold(0.7f);
    d.ReportDigits(1);
    // Five whole blocks of '3', two of silence, then '7' to the end of the input.
    std::vector<std::int16_t> s = Key('3', 5 * kBlock, 5000, 5000);
    s.resize(7 * kBlock, 0);
    const auto seven = Key('7', 3 * kBlock, 5000, 5000);
    s.insert(s.end(), seven.begin(), seven.end());
    const auto bytes = Bytes(s);
    d.Process(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(d.GetKeyPressCount(), 1);  // '7' still sounds
    const TONE_KEY_PRESS three = d.GetKeyPress(0);
    EXPECT_EQ(three.digit, '3');
    EXPECT_EQ(three.startSample, 0u);
    EXPECT_EQ(three.acceptSample, 1u * kBlock);
    EXPECT_EQ(three.endSample, 5u * kBlock);
    EXPECT_EQ(d.GetKeyPress(1).digit, 0);  // out of range
    d.FinishKeyPress();
    ASSERT_EQ(d.GetKeyPressCount(), 2);
    EXPECT_EQ(d.GetKeyPress(1).digit, '7');
    EXPECT_EQ(d.GetKeyPress(1).startSample, 7u * kBlock);
    EXPECT_EQ(d.GetKeyPress(1).endSample, 10u * kBlock);
    // The digit report itself is unchanged: each digit at its accepting block.
    ASSERT_EQ(d.GetDigitCount(), 2);
    EXPECT_EQ(d.GetDigitSampleCount(1), 8u * kBlock);
    d.ClearKeyPresses();
    EXPECT_EQ(d.GetKeyPressCount(), 0);
}

}  // namespace
