// The chunk reader's own contract: reads, seeks and top-level search.
#include <gtest/gtest.h>

#include <cstring>

#include "harkling_testdata/wav_writer.h"
#include "riff_file.h"
#include "temp_dir.h"

using testdata::Bytes;
using testdata::WavBuilder;

TEST(RiffFile, ReadAndSeekContract) {
    TempDir dir;
    const std::string path = dir.File("r.bin");
    ASSERT_TRUE(testdata::SaveBytes(path, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    std::unique_ptr<RiffFile> f = RiffFile::Open(path);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Size(), 10);
    unsigned char b[16] = {};
    EXPECT_EQ(f->Read(b, 4), 4);
    EXPECT_EQ(f->Seek(0, SEEK_CUR), 4);
    EXPECT_EQ(f->Seek(-2, SEEK_CUR), 2);
    EXPECT_EQ(f->Read(b, 16), 8);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(f->Read(b, 16), 0);
    EXPECT_EQ(f->Seek(-1, SEEK_SET), -1);
    EXPECT_EQ(f->Seek(-11, SEEK_CUR), -1);
    EXPECT_EQ(f->Seek(0, SEEK_END), -1);
    EXPECT_EQ(f->Seek(100, SEEK_SET), 100);  // past the end: allowed, reads deliver 0
    EXPECT_EQ(f->Read(b, 1), 0);
    EXPECT_EQ(f->Read(b, -1), -1);
    EXPECT_EQ(f->Read(nullptr, 1), -1);
}

TEST(RiffFile, DescendSkipsOtherTopLevelChunksAndForms) {
    TempDir dir;
    const std::string path = dir.File("two.riff");
    Bytes other = WavBuilder().Chunk("junk", Bytes(3, 0)).Build();
    std::memcpy(&other[8], "AVI ", 4);
    Bytes file = {'J', 'U', 'N', 'K', 1, 0, 0, 0, 0xFF, 0};  // odd chunk with pad byte
    file.insert(file.end(), other.begin(), other.end());
    const std::size_t waveAt = file.size();
    Bytes wave = WavBuilder().Chunk("fmt ", Bytes(16, 0)).Build();
    file.insert(file.end(), wave.begin(), wave.end());
    ASSERT_TRUE(testdata::SaveBytes(path, file));

    std::unique_ptr<RiffFile> f = RiffFile::Open(path);
    ASSERT_TRUE(f);
    RiffChunk riff, fmt;
    ASSERT_EQ(f->DescendRiff(FourCC("WAVE"), riff), RiffStatus::Found);
    EXPECT_EQ(riff.dataOffset, std::int64_t(waveAt + 8));
    EXPECT_EQ(f->Tell(), std::int64_t(waveAt + 12));
    ASSERT_EQ(f->FindChunk(FourCC("fmt "), riff, fmt), RiffStatus::Found);
    EXPECT_EQ(fmt.size, 16u);
    EXPECT_EQ(fmt.dataOffset, std::int64_t(waveAt + 20));
    // Nothing after it: the end of the list, not a truncation.
    f->Seek(16, SEEK_CUR);
    EXPECT_EQ(f->FindChunk(FourCC("data"), riff, fmt), RiffStatus::NotFound);
    EXPECT_EQ(f->DescendRiff(FourCC("RMID"), riff), RiffStatus::NotFound);
}
