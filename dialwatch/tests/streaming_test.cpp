// Feeding the detector: blocks across Process calls, the buffer form against
// the sample form, refusals and safe readings of odd input, and a dialled
// phone number in noise.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "dialwatch.h"
#include "tone_signal.h"

using namespace tonetest;

namespace {

constexpr int kBlock = 441;

struct Outcome {
    std::vector<unsigned short> events;
    std::vector<unsigned long long> eventCounts;
    std::string digits;
    std::vector<unsigned long long> digitCounts;
    bool operator==(const Outcome& o) const {
        return events == o.events && eventCounts == o.eventCounts && digits == o.digits && digitCounts == o.digitCounts;
    }
};

Outcome Read(const CDialwatch& d) {
    Outcome o;
    for (unsigned short k = 0; k < d.GetEventCount(); ++k) {
        o.events.push_back(d.GetEvent(k));
        o.eventCounts.push_back(d.GetEventSampleCount(k));
    }
    for (unsigned short k = 0; k < d.GetDigitCount(); ++k) {
        o.digits += static_cast<char>(d.GetDigit(k));
        o.digitCounts.push_back(d.GetDigitSampleCount(k));
    }
    return o;
}

// Stereo keys with the code "5695" inside, in noise, with a second key
// sequence on channel 2 so that channel subtraction matters.
std::vector<unsigned char> StereoTestSignal() {
    std::vector<double> left, right;
    for (const char key : std::string("1569537*#D0")) {
        AddTones(left, left.size() + 300, 1800, 44100, KeyTones(key, 6000, 5000));
    }
    AddTones(right, 0, left.size(), 44100, {{1000.0, 300.0}});
    left.resize(right.size());
    AddNoise(left, 400, 1);
    AddNoise(right, 400, 2);
    return Frames({Quantise(left), Quantise(right)});
}

std::unique_ptr<CDialwatch> Detector(int subtract) {
    static const unsigned char kCode[] = {'5', '6', '9', '5'};
    static const unsigned char kShort[] = {'3', '7'};
    auto d = std::make_unique<CDialwatch>();
    d->AddCode(kCode, 4);
    d->AddCode(kShort, 2);
    d->InitDTMF(Format(44100, 4), subtract, 4, 0);
    d->SetThreshold(0.7f);
    d->ReportDigits(1);
    return d;
}

// Whole buffer, odd chunks (blocks straddle calls, including chunks of one
// and three frames) and the sample form must give identical results.
TEST(Streaming, ChunkingAndSampleFormAgree) {
    const auto bytes = StereoTestSignal();
    const int frames = static_cast<int>(bytes.size() / 4);
    for (const int subtract : {0, 1}) {
        SCOPED_TRACE(subtract ? "channel difference" : "channel 1");
        auto whole = Detector(subtract);
        EXPECT_EQ(whole->Process(bytes.data(), static_cast<int>(bytes.size())), 1);
        const Outcome expected = Read(*whole);
        EXPECT_EQ(expected.events, (std::vector<unsigned short>{0, 1}));
        EXPECT_EQ(expected.digits, "1569537*#D0");

        auto chunked = Detector(subtract);
        std::mt19937 rng(subtract + 5);
        int result = 0;
        for (int at = 0, k = 0; at < frames; ++k) {
            const int pick = k % 4 == 0 ? 1 : k % 4 == 1 ? 3 : static_cast<int>(rng() % 1500) + 1;
            const int n = std::min(pick, frames - at);
            result |= chunked->Process(bytes.data() + at * 4, n * 4);
            at += n;
        }
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(Read(*chunked) == expected);

        auto single = Detector(subtract);
        for (int t = 0; t < frames; ++t) {
            const auto* f = bytes.data() + 4 * t;
            single->Process(static_cast<short>(f[0] | f[1] << 8), static_cast<short>(f[2] | f[3] << 8));
        }
        EXPECT_TRUE(Read(*single) == expected);
    }
}

// Odd set-ups and calls: none may crash, read outside the buffer (the
// buffers are sized exactly, for AddressSanitizer) or loop.
TEST(Streaming, RefusalsAndSafeReadings) {
    const auto key = Key('5', 4 * kBlock, 8000, 8000);
    const auto mono = Bytes(key);

    CDialwatch fresh;  // Process before any Init
    EXPECT_EQ(fresh.Process(mono.data(), static_cast<int>(mono.size())), 0);
    EXPECT_EQ(fresh.Process(123, 45), 0);
    fresh.SetThreshold(0.7f);
    EXPECT_EQ(fresh.GetEventCount(), 0);

    CDialwatch d;
    d.ReportDigits(1);
    EXPECT_EQ(d.InitDTMF(Format(44100), 0, 0, 0), 0);  // capacity 0 refused
    EXPECT_EQ(d.InitSTMF(Format(44100), 0, 4, nullptr, 3, 0), 0);
    EXPECT_EQ(d.Process(mono.data(), static_cast<int>(mono.size())), 0);
    EXPECT_EQ(d.AddCode(nullptr, 2), 0);
    EXPECT_EQ(d.AddCode(nullptr, 0), 1);

    // 3-byte frames: a sample and a filler byte that must not be read.
    std::vector<unsigned char> wide;
    for (std::size_t i = 0; i < mono.size(); i += 2) wide.insert(wide.end(), {mono[i], mono[i + 1], 0x7F});
    const struct {
        const char* name;
        std::uint32_t rate;
        std::uint16_t frameBytes;
        int subtract;
        const std::vector<unsigned char>& bytes;
        int byteCount;  // -1: the whole buffer
        std::string digits;
    } rows[] = {
        {"mono reference", 44100, 2, 0, mono, -1, "5"},
        {"mono with subtraction reads channel 2 as 0", 44100, 2, 1, mono, -1, "5"},
        {"3-byte frames with subtraction", 44100, 3, 1, wide, -1, "5"},
        {"frame size 0", 44100, 0, 0, mono, -1, ""},
        {"frame size 1", 44100, 1, 1, mono, -1, ""},
        {"sample rate 0 never decides", 0, 2, 0, mono, -1, ""},
        {"sample rate 99 never decides", 99, 2, 0, mono, -1, ""},
        {"odd byte count leaves the last byte", 44100, 2, 0, mono, int(mono.size()) - 1, "5"},
        {"zero bytes", 44100, 2, 0, mono, 0, ""},
        {"negative bytes", 44100, 2, 0, mono, -5, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CDialwatch r;
        r.ReportDigits(1);
        ASSERT_EQ(r.InitDTMF(Format(row.rate, row.frameBytes), row.subtract, 4, 0), 1);
        r.SetThreshold(0.7f);
        const int count = row.byteCount == -1 ? static_cast<int>(row.bytes.size()) : row.byteCount;
        // Sized exactly, so that any read past the end trips AddressSanitizer.
        const std::vector<unsigned char> exact(row.bytes.begin(), row.bytes.begin() + std::max(count, 0));
        EXPECT_EQ(r.Process(exact.empty() ? row.bytes.data() : exact.data(), count), 0);
        std::string digits;
        for (unsigned short k = 0; k < r.GetDigitCount(); ++k) digits += static_cast<char>(r.GetDigit(k));
        EXPECT_EQ(digits, row.digits);
    }

    // Stereo frames with subtraction and a trailing half frame: its channel 2
    // lies past the end and reads as 0; the frame still counts.
    CDialwatch s;
    s.ReportDigits(1);
    ASSERT_EQ(s.InitDTMF(Format(44100, 4), 1, 4, 0), 1);
    s.SetThreshold(0.7f);
    const auto stereo = Frames({key, std::vector<std::int16_t>(key.size(), 0)});
    std::vector<unsigned char> cut(stereo.begin(), stereo.end() - 2);
    s.Process(cut.data(), static_cast<int>(cut.size()));
    ASSERT_EQ(s.GetDigitCount(), 1);
    EXPECT_EQ(s.GetDigitSampleCount(0), static_cast<unsigned long long>(kBlock));

    // Thresholds far outside the useful range stay defined behaviour.
    for (const float x :
         {3.0f, 1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -1e38f}) {
        CDialwatch t;
        ASSERT_EQ(t.InitDTMF(Format(44100), 0, 4, 0), 1);
        t.SetThreshold(x);
        t.Process(mono.data(), static_cast<int>(mono.size()));
    }
}

// Random set-ups and buffer sizes, each buffer allocated to its exact size:
// under AddressSanitizer any read past the end fails the test. Buffers of
// whole frames (the last one may end in part of a frame) must give what one
// run over their concatenation gives.
TEST(Streaming, RandomSetUpsStayInsideTheBuffer) {
    std::mt19937 rng(21);
    const int tones[3] = {50, 1000, 3000};
    int decided = 0;
    for (int round = 0; round < 300; ++round) {
        const auto rate = static_cast<std::uint32_t>(rng() % 4 == 0 ? rng() % 300 : 4000 + rng() % 92000);
        const auto frameBytes = static_cast<std::uint16_t>(rng() % 9);
        const int subtract = static_cast<int>(rng() % 2);
        const auto capacity = static_cast<unsigned char>(1 + rng() % 8);
        const bool dtmf = rng() % 2 != 0;
        const int resetOnMatch = static_cast<int>(rng() % 2);
        const float threshold = static_cast<float>(rng() % 300) / 100.0f;
        auto setUp = [&](CDialwatch& d) {
            static const unsigned char kAny[] = {'1'};
            d.AddCode(kAny, 1);
            if (dtmf)
                d.InitDTMF(Format(rate, frameBytes), subtract, capacity, resetOnMatch);
            else
                d.InitSTMF(Format(rate, frameBytes), subtract, capacity, tones, 3, 0);
            d.SetThreshold(threshold);
            d.ReportDigits(1);
        };
        CDialwatch pieces, whole;
        setUp(pieces);
        setUp(whole);
        std::vector<unsigned char> all;
        for (int call = 0; call < 4; ++call) {
            std::size_t size = rng() % 3000;
            if (call < 3 && frameBytes > 0) size -= size % frameBytes;
            std::vector<unsigned char> buffer(size);
            for (auto& b : buffer) b = static_cast<unsigned char>(rng());
            pieces.Process(buffer.empty() ? nullptr : buffer.data(), static_cast<int>(buffer.size()));
            all.insert(all.end(), buffer.begin(), buffer.end());
        }
        whole.Process(all.empty() ? nullptr : all.data(), static_cast<int>(all.size()));
        SCOPED_TRACE("round " + std::to_string(round));
        const Outcome got = Read(pieces);
        ASSERT_TRUE(got == Read(whole));
        decided += !got.digits.empty();
    }
    EXPECT_GT(decided, 10) << "the set-ups should decide some digits";
}

// A phone number dialled with tones of 40 to 120 ms and pauses of 20 to 25 ms
// into noise: every key is reported once, within its tone, and the code
// "5695" inside it is found at the block where its last key first decodes.
TEST(Streaming, DialledNumberInNoise) {
    const std::string number = "030756952481";
    std::mt19937 rng(11);
    std::vector<double> v(3000, 0.0);
    std::vector<std::pair<std::size_t, std::size_t>> tones;  // [start, end)
    for (const char key : number) {
        const std::size_t length = (40 + rng() % 81) * 441 / 10;
        tones.push_back({v.size(), v.size() + length});
        AddTones(v, v.size(), length, 44100, KeyTones(key, 5000, 4500));
        v.resize(v.size() + (20 + rng() % 6) * 441 / 10, 0.0);
    }
    v.resize(v.size() + 5000, 0.0);
    AddNoise(v, 1200, 3);
    const auto bytes = Bytes(Quantise(v));

    static const unsigned char kCode[] = {'5', '6', '9', '5'};
    CDialwatch d;
    d.AddCode(kCode, 4);
    ASSERT_EQ(d.InitDTMF(Format(44100), 0, 4, 0), 1);
    d.SetThreshold(0.7f);
    d.ReportDigits(1);
    int result = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 8192 * 2)
        result |= d.Process(bytes.data() + at, static_cast<int>(std::min<std::size_t>(8192 * 2, bytes.size() - at)));
    EXPECT_EQ(result, 1);

    const Outcome got = Read(d);
    ASSERT_EQ(got.digits, number);
    for (std::size_t i = 0; i < number.size(); ++i) {
        SCOPED_TRACE("key " + std::to_string(i));
        EXPECT_GT(got.digitCounts[i], tones[i].first);
        EXPECT_LE(got.digitCounts[i], tones[i].second + kBlock);
    }
    ASSERT_EQ(got.events, std::vector<unsigned short>{0});
    const auto lastFive = tones[number.find("5695") + 3];
    EXPECT_EQ(got.eventCounts[0], got.digitCounts[number.find("5695") + 3]);
    EXPECT_LE(got.eventCounts[0], lastFive.first + 2 * kBlock);
}

}  // namespace
