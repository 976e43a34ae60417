// Block decisions seen through the detector: DTMF keys over the level range,
// twist, lone row or column tones, silence, single-tone mode, channel
// difference with loud low tones, and threshold rescaling.
#include <gtest/gtest.h>

#include "dialwatch.h"
#include "tone_signal.h"

using namespace tonetest;

namespace {

// One 10 ms block at 44100 Hz.
constexpr int kBlock = 441;

// A DTMF detector with capacity 4 and no reset on match. SetThreshold follows Init because the
// scaled threshold depends on the block length in force at that call.
struct Dtmf {
    CDialwatch d;
    explicit Dtmf(float threshold, std::uint32_t rate = 44100, std::uint16_t frameBytes = 2, int subtract = 0) {
        EXPECT_EQ(d.InitDTMF(Format(rate, frameBytes), subtract, 4, 0), 1);
        d.SetThreshold(threshold);
    }
};

TEST(DigitDecision, EveryKeyOverTheLevelRange) {
    for (const char key : std::string(kKeys)) {
        // Each key must pass at 0.7 and fail at 1.1 from amplitude 20 up to 16000. The limit
        // scales with the block energy, so the level alone does not decide.
        for (const double amplitude : {20.0, 60.0, 250.0, 1000.0, 4000.0, 16000.0}) {
            SCOPED_TRACE(std::string("key ") + key + " amplitude " + std::to_string(amplitude));
            const auto tone = Key(key, 8 * kBlock, amplitude, amplitude);
            Dtmf accept(0.7f);
            EXPECT_EQ(BlockDigits(accept.d, tone, kBlock), std::string(8, key));
            Dtmf reject(1.1f);
            EXPECT_EQ(BlockDigits(reject.d, tone, kBlock), std::string(8, '.'));
        }
    }
}

TEST(DigitDecision, Twist) {
    for (const char key : std::string("15#D*")) {
        for (const bool rowWeaker : {true, false}) {
            for (const double ratio : {0.4, 0.7}) {
                SCOPED_TRACE(std::string("key ") + key + (rowWeaker ? " row" : " column") + " weaker x" +
                             std::to_string(ratio));
                // A weaker tone at 0.7 times the stronger must still decode, and one at 0.4 times
                // must not, whichever group is weaker.
                const double strong = 10000, weak = strong * ratio;
                const auto tone = Key(key, 6 * kBlock, rowWeaker ? weak : strong, rowWeaker ? strong : weak);
                Dtmf dtmf(0.7f);
                EXPECT_EQ(BlockDigits(dtmf.d, tone, kBlock), std::string(6, ratio == 0.7 ? key : '.'));
            }
        }
    }
}

TEST(DigitDecision, LoneRowOrColumnSilenceAndNoFilters) {
    for (const int frequency : {697, 770, 852, 941, 1209, 1336, 1477, 1633}) {
        SCOPED_TRACE(frequency);
        std::vector<double> v;
        AddTones(v, 0, 4 * kBlock, 44100, {{double(frequency), 12000}});
        Dtmf dtmf(0.7f);
        // A lone tone can win only one group, and DTMF needs a row and a column, so no block
        // decodes.
        EXPECT_EQ(BlockDigits(dtmf.d, Quantise(v), kBlock), "....");
    }
    Dtmf silent(0.7f);
    EXPECT_EQ(BlockDigits(silent.d, std::vector<std::int16_t>(4 * kBlock, 0), kBlock), "....");
    // Silence must not disturb the next block: a key right after it decodes.
    auto mixed = std::vector<std::int16_t>(kBlock, 0);
    const auto key = Key('9', kBlock, 5000, 5000);
    mixed.insert(mixed.end(), key.begin(), key.end());
    Dtmf after(0.7f);
    EXPECT_EQ(BlockDigits(after.d, mixed, kBlock), ".9");

    CDialwatch none;
    // A list of no filters is accepted, yet even threshold 0 finds no digit.
    ASSERT_EQ(none.InitSTMF(Format(44100), 0, 4, nullptr, 0, 0), 1);
    none.SetThreshold(0.0f);
    EXPECT_EQ(BlockDigits(none, Key('5', 4 * kBlock, 9000, 9000), kBlock), "....");
}

TEST(DigitDecision, SingleToneMode) {
    const int frequencies[10] = {500, 650, 800, 950, 1100, 1250, 1400, 1550, 1700, 1850};
    const struct {
        int index;
        float threshold;
        char expected;
    } rows[] = {{2, 0.5f, '3'}, {9, 0.5f, ':'}, {0, 0.5f, '1'}, {5, 0.5f, '6'}, {2, 0.9f, '.'}, {9, 0.9f, '.'}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(frequencies[row.index]) + " Hz at " + std::to_string(row.threshold));
        CDialwatch d;
        ASSERT_EQ(d.InitSTMF(Format(44100), 0, 4, frequencies, 10, 0), 1);
        d.SetThreshold(row.threshold);
        std::vector<double> v;
        AddTones(v, 0, 4 * kBlock, 44100, {{double(frequencies[row.index]), 8000}});
        EXPECT_EQ(BlockDigits(d, Quantise(v), kBlock), std::string(4, row.expected));
    }
    // Equal power above the limit: the lower index wins.
    const int twice[3] = {440, 1000, 1000};
    CDialwatch d;
    ASSERT_EQ(d.InitSTMF(Format(44100), 0, 4, twice, 3, 0), 1);
    d.SetThreshold(0.5f);
    std::vector<double> v;
    AddTones(v, 0, 2 * kBlock, 44100, {{1000.0, 8000}});
    EXPECT_EQ(BlockDigits(d, Quantise(v), kBlock), "22");
}

TEST(DigitDecision, ChannelDifference) {
    const auto key = Key('6', 4 * kBlock, 9000, 9000);
    const std::vector<std::int16_t> zero(key.size(), 0);
    std::vector<std::int16_t> negated(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) negated[i] = static_cast<std::int16_t>(-key[i]);
    const struct {
        const char* name;
        std::vector<std::vector<std::int16_t>> channels;
        std::string expected;
    } rows[] = {
        {"identical channels cancel", {key, key}, "...."},
        {"tone on channel 1 only", {key, zero}, "6666"},
        {"tone on channel 2 only", {zero, key}, "6666"},
        {"opposite channels double", {key, negated}, "6666"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // 4-byte stereo frames with subtract on make the input channel 1 minus channel 2.
        Dtmf dtmf(0.7f, 44100, 4, 1);
        dtmf.d.ReportDigits(1);
        const auto bytes = Frames(row.channels);
        std::string got(4, '.');
        for (int b = 0; b < 4; ++b) {
            dtmf.d.ResetDecoder();
            dtmf.d.Process(bytes.data() + b * kBlock * 4, kBlock * 4);
        }
        for (unsigned short k = 0; k < dtmf.d.GetDigitCount(); ++k)
            got[dtmf.d.GetDigitSampleCount(k) / kBlock - 1] = static_cast<char>(dtmf.d.GetDigit(k));
        EXPECT_EQ(got, row.expected);
    }
}

// Full-scale opposite channels give x near +-64000: the states of the low
// filters reach about 7e7 and c * s1 * s2 passes 2^63. Every block must still
// decode its key.
TEST(DigitDecision, LoudLowTonesWithChannelDifference) {
    for (const char key : std::string(kKeys)) {
        SCOPED_TRACE(std::string("key ") + key);
        // Each tone is at 16383 on each channel, with the right channel inverted, so the
        // difference doubles every tone.
        const auto left = Key(key, 6 * kBlock, 16383, 16383);
        std::vector<std::int16_t> right(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) right[i] = static_cast<std::int16_t>(-left[i]);
        Dtmf dtmf(0.7f, 44100, 4, 1);
        dtmf.d.ReportDigits(1);
        const auto bytes = Frames({left, right});
        for (int b = 0; b < 6; ++b) {
            dtmf.d.ResetDecoder();
            dtmf.d.Process(bytes.data() + b * kBlock * 4, kBlock * 4);
        }
        std::string got;
        for (unsigned short k = 0; k < dtmf.d.GetDigitCount(); ++k) got += static_cast<char>(dtmf.d.GetDigit(k));
        EXPECT_EQ(got, std::string(6, key));
    }
}

// The threshold is scaled with the block length in force when SetThreshold
// runs: after a re-Init at 8000 Hz the 44100 Hz value (1728) stays and is too
// strict for 80-sample blocks until SetThreshold stores 313.
TEST(DigitDecision, ThresholdRescaledOnlyBySetThreshold) {
    CDialwatch d;
    ASSERT_EQ(d.InitDTMF(Format(44100), 0, 4, 0), 1);
    d.SetThreshold(0.7f);
    ASSERT_EQ(BlockDigits(d, Key('8', 2 * kBlock, 8000, 8000), kBlock), "88");
    // 320 samples: four 80-sample blocks at 8000 Hz.
    const auto tone8k = Key('8', 4 * 80, 8000, 8000, 8000);
    ASSERT_EQ(d.InitDTMF(Format(8000), 0, 4, 0), 1);
    d.ClearDigits();
    EXPECT_EQ(BlockDigits(d, tone8k, 80), "....");
    ASSERT_EQ(d.InitDTMF(Format(8000), 0, 4, 0), 1);
    d.SetThreshold(0.7f);
    EXPECT_EQ(BlockDigits(d, tone8k, 80), "8888");
}

}  // namespace
