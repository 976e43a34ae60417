// Decoding ahead: the ring hands out every block in order and never runs
// further ahead than its slots; a source decoding on its own thread gives
// the bytes it gives without one; both stop wherever they wait.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <thread>

#include "harkling_testdata/synth.h"
#include "pcm_source.h"
#include "read_ahead.h"
#include "sound_fixtures.h"

namespace {

// A slot is filled again only once the caller has let go of it: an
// overwrite shows as a block out of order or one that changes while held.
TEST(ReadAhead, HandsOutEveryBlockInOrderWithinItsSlots) {
    constexpr int kBlocks = 300;
    for (const std::size_t slots : {2u, 3u, 16u}) {
        SCOPED_TRACE(slots);
        int made = 0;
        CReadAhead<int> ahead(std::vector<int>(slots, -1), [&](int& block) {
            if (made == kBlocks) return false;
            block = made++;
            if (block % 7 == 0) std::this_thread::yield();
            return true;
        });
        int expected = 0;
        while (const int* block = ahead.Next()) {
            ASSERT_EQ(*block, expected);
            if (expected % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            ASSERT_EQ(*block, expected);
            ++expected;
        }
        EXPECT_EQ(expected, kBlocks);
        EXPECT_EQ(ahead.Next(), nullptr);  // stays at the end
    }
}

TEST(ReadAhead, StopEndsBothSidesWhereverTheyWait) {
    {
        CReadAhead<int> ahead(std::vector<int>(4), [](int&) { return true; });  // fills the ring and waits
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ahead.Stop();
        EXPECT_EQ(ahead.Next(), nullptr);
    }
    {
        // A slow producer: the caller waits for half the ring until Stop.
        CReadAhead<int> ahead(std::vector<int>(16), [](int&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return true;
        });
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ahead.Stop();
        });
        EXPECT_EQ(ahead.Next(), nullptr);
        stopper.join();
    }
}

// Long enough that the ring fills and empties several times over.
std::string WriteNoise(const fixtures::ScratchDir& dir, int channels) {
    const testdata::Signal s = testdata::WhiteNoise(std::size_t(48000 * 8 * channels + 17), 3000.0, 4);
    std::vector<float> f(s.size() - s.size() % std::size_t(channels));
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = s[i] / 32768.0f;
    const std::string path = dir.File("noise" + std::to_string(channels) + ".flac");
    EXPECT_TRUE(fixtures::WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, channels, f));
    return path;
}

std::vector<unsigned char> ReadAll(CPcmSource& source) {
    constexpr std::size_t kBlock = 1000;  // not a divisor of anything in sight
    std::vector<unsigned char> all;
    std::vector<unsigned char> block(kBlock * 2);
    while (std::size_t n = source.ReadBlock(block.data(), kBlock))
        all.insert(all.end(), block.begin(), block.begin() + std::ptrdiff_t(n * 2));
    return all;
}

TEST(PcmSourceAhead, DecodingAheadGivesTheSameBytes) {
    fixtures::ScratchDir dir;
    const struct {
        int channels;
        ChannelChoice choice;
    } rows[] = {{1, ChannelChoice::Index(0)}, {2, ChannelChoice::Index(1)}, {3, ChannelChoice::Mix()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(ChannelChoiceText(row.choice));
        const std::string path = WriteNoise(dir, row.channels);
        std::string reason;
        CPcmSource here;
        ASSERT_TRUE(here.Open(path, 44100, row.choice, reason)) << reason;
        const std::vector<unsigned char> direct = ReadAll(here);
        CPcmSource ahead;
        ASSERT_TRUE(ahead.Open(path, 44100, row.choice, reason, true)) << reason;
        EXPECT_EQ(ReadAll(ahead), direct);
        EXPECT_EQ(ahead.OutputFrames(), direct.size() / 2);
        EXPECT_FALSE(ahead.Damaged());
    }
}

TEST(PcmSourceAhead, StopsWhereverItIs) {
    fixtures::ScratchDir dir;
    const std::string path = WriteNoise(dir, 2);
    std::string reason;
    {
        CPcmSource source;  // a decoding thread alone, never read: it fills its ring and waits
        ASSERT_TRUE(source.Open(path, 44100, ChannelChoice::Index(0), reason, true)) << reason;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    {
        CPcmSource source;
        ASSERT_TRUE(source.Open(path, 44100, ChannelChoice::Index(0), reason, true)) << reason;
        std::vector<unsigned char> block(8192 * 2);
        ASSERT_EQ(source.ReadBlock(block.data(), 8192), 8192u);
    }  // the destructor stops and joins the thread mid-file
}

}  // namespace
