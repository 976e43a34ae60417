// The read-ahead thread hands out exactly what the source makes, in order,
// whether the source decodes on a thread of its own or not, and stops
// promptly whether it is waiting on a full queue or not.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "harkling_testdata/synth.h"
#include "prefetch_reader.h"
#include "sound_fixtures.h"

namespace {

constexpr std::size_t kBlock = 1000;  // not a divisor of anything in sight

std::string WriteNoise(const fixtures::ScratchDir& dir) {
    const testdata::Signal s = testdata::WhiteNoise(48000 * 3 + 17, 3000.0, 4);
    std::vector<float> f(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) f[i] = s[i] / 32768.0f;
    const std::string path = dir.File("noise.flac");
    EXPECT_TRUE(fixtures::WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, f));
    return path;
}

std::unique_ptr<CPcmSource> OpenSource(const std::string& path, bool decodeAhead = false) {
    auto source = std::make_unique<CPcmSource>();
    std::string reason;
    EXPECT_TRUE(source->Open(path, 44100, ChannelChoice::Index(0), reason, decodeAhead)) << reason;
    return source;
}

TEST(PrefetchReader, HandsOutTheSourcesBlocksInOrder) {
    fixtures::ScratchDir dir;
    const std::string path = WriteNoise(dir);
    std::vector<unsigned char> direct;
    {
        auto source = OpenSource(path);
        std::vector<unsigned char> block(kBlock * 2);
        while (std::size_t n = source->ReadBlock(block.data(), kBlock))
            direct.insert(direct.end(), block.begin(), block.begin() + std::ptrdiff_t(n * 2));
    }
    const struct {
        std::size_t depth;
        bool decodeAhead;
    } rows[] = {{2, false}, {4, false}, {2, true}, {4, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "depth " << row.depth << (row.decodeAhead ? ", decoding ahead" : ""));
        CPrefetchReader reader(OpenSource(path, row.decodeAhead), kBlock, row.depth);
        std::vector<unsigned char> read;
        std::uint64_t frames = 0;
        while (const PcmBlock* block = reader.Next()) {
            read.insert(read.end(), block->bytes.begin(), block->bytes.begin() + std::ptrdiff_t(block->frames * 2));
            frames += block->frames;
            EXPECT_EQ(block->outputFramesEnd, frames);
        }
        EXPECT_EQ(read, direct);
        EXPECT_EQ(reader.Next(), nullptr);  // stays at the end
        EXPECT_EQ(reader.Source().OutputFrames(), frames);
        EXPECT_FALSE(reader.Source().Damaged());
    }
}

TEST(PrefetchReader, StopEndsTheReaderWhereverItIs) {
    fixtures::ScratchDir dir;
    const std::string path = WriteNoise(dir);
    for (bool decodeAhead : {false, true}) {
        SCOPED_TRACE(decodeAhead ? "decoding ahead" : "decoding in the reader");
        {
            CPrefetchReader reader(OpenSource(path, decodeAhead), kBlock, 2);  // fills its queue and waits
            reader.Stop();
            EXPECT_EQ(reader.Next(), nullptr);
        }
        {
            CPrefetchReader reader(OpenSource(path, decodeAhead), kBlock, 2);
            ASSERT_NE(reader.Next(), nullptr);
            ASSERT_NE(reader.Next(), nullptr);
        }  // the destructor stops and joins both threads mid-file
        {
            CPcmSource source;  // a decoding thread alone, never read
            std::string reason;
            ASSERT_TRUE(source.Open(path, 44100, ChannelChoice::Index(0), reason, decodeAhead)) << reason;
        }
    }
}

}  // namespace
