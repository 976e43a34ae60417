// The stream contract the learner relies on: counts around the end of the
// data, negative remaining counts, seeks, and a stream without a file.
#include <gtest/gtest.h>

#include <vector>

#include "harkling_testdata/wav_writer.h"
#include "temp_dir.h"
#include "wav_open.h"

using testdata::Bytes;
using testdata::WavBuilder;

namespace {

// One second of mono data: kData bytes (0, 1, 2, ... mod 251).
constexpr int kData = 88200;

Bytes OneSecond(bool trailingChunk) {
    WavBuilder b;
    b.Fmt(testdata::Pcm16Format(1, 44100)).DataHeader(kData).Ramp(kData);
    if (trailingChunk) b.Chunk("LIST", Bytes(600, 0xEE));
    return b.Build();
}

class OneSecondStream : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const std::string path = m_dir.File("s.wav");
        ASSERT_TRUE(testdata::SaveBytes(path, OneSecond(GetParam())));
        tWAVEFORMATEX format{};
        format.nSamplesPerSec = 44100;
        format.wBitsPerSample = 16;
        ASSERT_EQ(OpenSampleFile(path, m_stream, format), std::uint32_t(kData));
    }
    TempDir m_dir;
    CSoundFileStream m_stream;
    std::vector<unsigned char> m_buf = std::vector<unsigned char>(kData + 200, 0xAA);
};

TEST_P(OneSecondStream, ReadsAcrossTheEndOfTheData) {
    const bool trailing = GetParam();
    EXPECT_EQ(m_stream.GetLength(), kData);
    EXPECT_EQ(m_stream.Read(m_buf.data(), 0, kData - 400), kData - 400);
    EXPECT_EQ(m_buf[kData - 401], (kData - 401) % 251);
    EXPECT_EQ(m_stream.Read(m_buf.data(), 0, 600), 400);
    EXPECT_EQ(m_buf[0], (kData - 400) % 251);
    EXPECT_EQ(m_buf[399], (kData - 1) % 251);
    if (trailing) {
        // The crossing read still delivered the next chunk's header bytes.
        EXPECT_EQ(m_buf[400], 'L');
        EXPECT_EQ(m_stream.Read(m_buf.data(), 0, 600), -200);
        EXPECT_EQ(m_stream.Read(m_buf.data(), 0, 600), -608);  // the rest of the file was taken
    } else {
        EXPECT_EQ(m_stream.Read(m_buf.data(), 0, 600), 0);
        EXPECT_EQ(m_stream.Read(m_buf.data(), 0, 600), 0);
    }
    EXPECT_EQ(m_stream.GetLength(), kData);
}

TEST_P(OneSecondStream, SeekThenRead) {
    EXPECT_EQ(m_stream.Seek(200), 44 + 200);
    EXPECT_EQ(m_stream.Read(m_buf.data(), 0, kData), kData - 200);
    EXPECT_EQ(m_buf[0], 200);
    // Back to the start: the whole data again, the count reset.
    EXPECT_EQ(m_stream.Seek(0), 44);
    EXPECT_EQ(m_stream.Read(m_buf.data(), 0, kData), kData);
    EXPECT_EQ(m_buf[kData - 1], (kData - 1) % 251);
}

TEST_P(OneSecondStream, ReadHonoursTheBufferOffset) {
    EXPECT_EQ(m_stream.Read(m_buf.data(), 100, 10), 10);
    EXPECT_EQ(m_buf[99], 0xAA);
    EXPECT_EQ(m_buf[100], 0);
    EXPECT_EQ(m_buf[109], 9);
    EXPECT_EQ(m_buf[110], 0xAA);
}

// Bad calls are refused without touching the count of bytes left.
TEST_P(OneSecondStream, RefusesBadArguments) {
    EXPECT_EQ(m_stream.Read(nullptr, 0, 10), -1);
    EXPECT_EQ(m_stream.Read(m_buf.data(), -1, 10), -1);
    EXPECT_EQ(m_stream.Read(m_buf.data(), 0, -5), -1);
    EXPECT_EQ(m_stream.Read(m_buf.data(), 0, 0), 0);
    EXPECT_EQ(m_stream.Seek(-100), -1);  // before the start of the file
    EXPECT_EQ(m_stream.Seek(0), 44);
    EXPECT_EQ(m_stream.Read(m_buf.data(), 0, 1000), 1000);
}

TEST_P(OneSecondStream, ExtremePositionsDoNotOverflow) {
    EXPECT_EQ(m_stream.Seek(-2147483647 - 1), -1);
    const int far = m_stream.Seek(2147483647);
    EXPECT_EQ(far, -1);  // beyond what an int offset can report
    EXPECT_EQ(m_stream.Read(m_buf.data(), 0, 100), kData - 2147483647);
    EXPECT_EQ(m_stream.Seek(0), 44);
    EXPECT_EQ(m_stream.Read(m_buf.data(), 0, 100), 100);
}

INSTANTIATE_TEST_SUITE_P(DataAtEndOrFollowed, OneSecondStream, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? std::string("followed_by_chunk") : std::string("data_at_end");
                         });

TEST(SoundFileStream, WithoutFile) {
    CSoundFileStream fresh;
    unsigned char b[4];
    EXPECT_EQ(fresh.GetLength(), 0);
    EXPECT_EQ(fresh.Read(b, 0, 4), -1);
    EXPECT_EQ(fresh.Seek(0), -1);

    TempDir dir;
    const std::string path = dir.File("short.wav");
    ASSERT_TRUE(
        testdata::SaveBytes(path, WavBuilder().Fmt(testdata::Pcm16Format(1, 44100)).DataHeader(10).Zeros(10).Build()));
    tWAVEFORMATEX format{};
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    CSoundFileStream failed;
    ASSERT_EQ(OpenSampleFile(path, failed, format), 0u);
    EXPECT_EQ(failed.GetLength(), 0);
    EXPECT_EQ(failed.Read(b, 0, 4), -1);
    EXPECT_EQ(failed.Seek(0), -1);
}

}  // namespace
