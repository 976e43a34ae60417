// The digit sequence and code matching, driven by one 10 ms block per digit
// (or '.' for a silent block), plus the event list operations.
#include <gtest/gtest.h>

#include <utility>

#include "dialwatch.h"
#include "tone_signal.h"

using namespace tonetest;

namespace {

// One 10 ms block at 44100 Hz.
constexpr int kBlock = 441;

// One block per character: a key tone, or silence for '.'.
std::vector<std::int16_t> BlockStream(const std::string& blocks) {
    std::vector<std::int16_t> out;
    for (const char c : blocks) {
        // A key block holds both tones at level 8000 for the whole block.
        const auto block = c == '.' ? std::vector<std::int16_t>(kBlock, 0) : Key(c, kBlock, 8000, 8000);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

struct Code {
    std::string digits;
    int registered;  // expected AddCode result
};

// One stream: codes with their expected AddCode result, capacity, reset flag, one character per
// block, the expected (block, code index) events, and the expected digits.
struct SequenceCase {
    std::string name;
    std::vector<Code> codes;
    unsigned char capacity;
    int resetOnMatch;
    std::string blocks;
    std::vector<std::pair<int, int>> events;  // (block, code index)
    std::string digits;                       // digits appended to the sequence
};

std::vector<SequenceCase> Cases() {
    // In "1...1...2" the repeated 1 restarts the gap, so neither silence reaches four blocks. In
    // "11.1..1" no gap reaches four either, so each later 1 is a repeat and "11" never forms. With
    // reset on, "1222" matches 12 and empties the sequence, so the next 2 is a new digit, giving
    // "122". With capacity 1, "56" is refused, and 5, 6, 5 each replace the single digit.
    std::vector<SequenceCase> cases = {
        {"match at the last digit, repeats add nothing", {{"0123", 1}}, 4, 0, "012333", {{3, 0}}, "0123"},
        {"the tone search's code does not match 0123", {{"5695", 1}}, 4, 0, "0123", {}, "0123"},
        {"5695 itself", {{"5695", 1}}, 4, 0, "5695", {{3, 0}}, "5695"},
        {"three silent blocks keep the sequence", {{"0123", 1}}, 4, 0, "01...23", {{6, 0}}, "0123"},
        {"four silent blocks empty it", {{"0123", 1}}, 4, 0, "01....23", {}, "0123"},
        {"a repeat resets the gap count", {{"12", 1}}, 4, 0, "1...1...2", {{8, 0}}, "12"},
        {"four blocks let a digit come again", {{"11", 1}}, 4, 0, "1....1", {}, "11"},
        {"11 never matches", {{"11", 1}}, 4, 0, "11.1..1", {}, "1"},
        {"full sequence drops its oldest digit", {{"0123", 1}}, 4, 0, "70123", {{4, 0}}, "70123"},
        {"a suffix, and the empty code at every digit",
         {{"123", 1}, {"23", 1}, {"", 1}},
         4,
         0,
         "123",
         {{0, 2}, {1, 2}, {2, 0}, {2, 1}, {2, 2}},
         "123"},
        {"a code registered twice matches twice", {{"45", 1}, {"45", 1}}, 4, 0, "45", {{1, 0}, {1, 1}}, "45"},
        {"reset on match", {{"12", 1}}, 4, 1, "1222", {{1, 0}}, "122"},
        {"reset off keeps the sequence", {{"12", 1}}, 4, 0, "1222", {{1, 0}}, "12"},
        {"length above capacity is refused", {{"123", 0}, {"23", 1}}, 2, 0, "123", {{2, 0}}, "123"},
        {"capacity 1 holds the last digit", {{"5", 1}, {"56", 0}}, 1, 0, "565", {{0, 0}, {2, 0}}, "565"},
    };
    // 32767 codes are the most: the next one is refused.
    SequenceCase many{"32767 codes", {}, 4, 0, "9", {}, "9"};
    // 0x7FFF copies of "9" all register, and the one '9' block fires each of them at block 0 in
    // registration order. The copy after them is refused.
    for (int i = 0; i < 0x7FFF; ++i) {
        many.codes.push_back({"9", 1});
        many.events.push_back({0, i});
    }
    many.codes.push_back({"9", 0});
    cases.push_back(std::move(many));
    return cases;
}

TEST(CodeSequence, DigitStreams) {
    for (const SequenceCase& row : Cases()) {
        SCOPED_TRACE(row.name);
        CDialwatch d;
        ASSERT_EQ(d.InitDTMF(Format(44100), 0, row.capacity, row.resetOnMatch), 1);
        d.SetThreshold(0.7f);
        d.ReportDigits(1);
        for (const Code& code : row.codes) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(code.digits.data());
            ASSERT_EQ(d.AddCode(bytes, static_cast<unsigned char>(code.digits.size())), code.registered) << code.digits;
        }
        const auto bytes = Bytes(BlockStream(row.blocks));
        for (std::size_t b = 0; b < row.blocks.size(); ++b) {
            const unsigned short before = d.GetEventCount();
            // Process must return 1 exactly for the blocks that added an event.
            const int result = d.Process(bytes.data() + b * kBlock * 2, kBlock * 2);
            EXPECT_EQ(result, d.GetEventCount() != before ? 1 : 0) << "block " << b;
        }
        std::vector<std::pair<int, int>> events;
        for (unsigned short k = 0; k < d.GetEventCount(); ++k)
            events.push_back({int(d.GetEventSampleCount(k) / kBlock) - 1, d.GetEvent(k)});
        EXPECT_EQ(events, row.events);
        std::string digits;
        for (unsigned short k = 0; k < d.GetDigitCount(); ++k) digits += static_cast<char>(d.GetDigit(k));
        EXPECT_EQ(digits, row.digits);
    }
}

// The tone search's set-up: "5695" registered before InitDTMF with capacity
// 4, sent as 60 ms tones. Pauses up to 25 ms keep the sequence wherever the
// tones fall against the block grid (30 ms can leave four digit-less blocks
// when both edge blocks hold half a tone); 50 ms pauses empty it.
TEST(CodeSequence, TimedToneSearchCode) {
    // The 60 ms tones are 2646 samples, six blocks, and the offsets move them against the
    // 441-sample grid. Pauses of 50 and 80 ms span at least four silent blocks, so the sequence
    // empties between digits and 5695 never completes.
    for (const int pauseMs : {20, 25, 50, 80}) {
        for (const int offset : {0, 100, 220, 400}) {
            SCOPED_TRACE("pause " + std::to_string(pauseMs) + " ms, offset " + std::to_string(offset));
            static const unsigned char kCode[] = {'5', '6', '9', '5'};
            CDialwatch d;
            ASSERT_EQ(d.AddCode(kCode, 4), 1);
            ASSERT_EQ(d.InitDTMF(Format(44100), 0, 4, 0), 1);
            d.SetThreshold(0.7f);
            std::vector<double> v(offset, 0.0);
            for (const char key : std::string("5695")) {
                AddTones(v, v.size(), 60 * 441 / 10, 44100, KeyTones(key, 7000, 7000));
                v.resize(v.size() + pauseMs * 441 / 10, 0.0);
            }
            const auto bytes = Bytes(Quantise(v));
            d.Process(bytes.data(), static_cast<int>(bytes.size()));
            EXPECT_EQ(d.GetEventCount(), pauseMs < 40 ? 1 : 0);
        }
    }
}

TEST(CodeSequence, EventListAndReInit) {
    static const unsigned char kCode[] = {'4', '2'};
    CDialwatch d;
    ASSERT_EQ(d.AddCode(kCode, 2), 1);
    // kCode + 1 with length 1 registers "2" as code 1. The '2' block then fires "42" (index 0) and
    // "2" (index 1) in that order.
    ASSERT_EQ(d.AddCode(kCode + 1, 1), 1);
    ASSERT_EQ(d.InitDTMF(Format(44100), 0, 4, 0), 1);
    d.SetThreshold(0.7f);
    const auto first = Bytes(BlockStream("42"));
    EXPECT_EQ(d.Process(first.data(), static_cast<int>(first.size())), 1);
    ASSERT_EQ(d.GetEventCount(), 2);
    EXPECT_EQ(d.GetEvent(0), 0);
    EXPECT_EQ(d.GetEvent(1), 1);
    EXPECT_EQ(d.GetEvent(5), 5);  // out of range: the index itself
    // Both events fall at the end of the second block, 2 * 441 = 882 samples.
    EXPECT_EQ(d.GetEventSampleCount(0), 2u * kBlock);
    EXPECT_EQ(d.GetEventSampleCount(5), 0u);

    // A second Init keeps codes and events, empties the sequence and restarts
    // the frame count.
    ASSERT_EQ(d.InitDTMF(Format(44100), 0, 4, 0), 1);
    d.SetThreshold(0.7f);
    const auto second = Bytes(BlockStream("2"));
    EXPECT_EQ(d.Process(second.data(), static_cast<int>(second.size())), 1);
    ASSERT_EQ(d.GetEventCount(), 3);
    EXPECT_EQ(d.GetEvent(2), 1);
    // The count restarted at Init, so the lone '2' ends at 441. With the sequence emptied, only
    // "2" matches.
    EXPECT_EQ(d.GetEventSampleCount(2), 1u * kBlock);

    d.ClearEvents();
    EXPECT_EQ(d.GetEventCount(), 0);
    // Past the end, the sample count is 0 and the event is the index itself, here 0.
    EXPECT_EQ(d.GetEventSampleCount(0), 0u);
    EXPECT_EQ(d.GetEvent(0), 0);
}

TEST(CodeSequence, DigitReportSwitch) {
    CDialwatch d;
    ASSERT_EQ(d.InitDTMF(Format(44100), 0, 4, 0), 1);
    d.SetThreshold(0.7f);
    const auto bytes = Bytes(BlockStream("12.3"));
    // Only the first two blocks go in while reporting is off.
    d.Process(bytes.data(), 2 * kBlock * 2);  // off by default: "12" not recorded
    EXPECT_EQ(d.GetDigitCount(), 0);
    d.ReportDigits(1);
    ASSERT_EQ(d.InitDTMF(Format(44100), 0, 4, 0), 1);  // Init keeps the switch
    // After the re-Init the whole stream goes in, and '3' ends the fourth block at 4 * 441.
    d.Process(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(d.GetDigitCount(), 3);
    EXPECT_EQ(d.GetDigit(2), '3');
    EXPECT_EQ(d.GetDigitSampleCount(2), 4u * kBlock);
    // Index 3 is past the three digits, so the digit and its count are both 0.
    EXPECT_EQ(d.GetDigit(3), 0);
    EXPECT_EQ(d.GetDigitSampleCount(3), 0u);
    d.ClearDigits();
    EXPECT_EQ(d.GetDigitCount(), 0);
    d.ReportDigits(0);
    // With reporting off, no digits are added although the stream holds keys.
    d.Process(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(d.GetDigitCount(), 0);
}

}  // namespace
