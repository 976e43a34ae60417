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

// Only a file that begins with the form is one: a top-level chunk before it,
// or another form, is not walked past.
TEST(RiffFile, DescendReadsTheFileStartOnly) {
    TempDir dir;
    const std::string behind = dir.File("behind.riff"), wave = dir.File("wave.riff");
    Bytes file = {'J', 'U', 'N', 'K', 1, 0, 0, 0, 0xFF, 0};  // odd chunk with pad byte
    const Bytes form = WavBuilder().Chunk("fmt ", Bytes(16, 0)).Build();
    file.insert(file.end(), form.begin(), form.end());
    ASSERT_TRUE(testdata::SaveBytes(behind, file));
    ASSERT_TRUE(testdata::SaveBytes(wave, form));

    RiffChunk riff, fmt;
    std::unique_ptr<RiffFile> f = RiffFile::Open(behind);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->DescendRiff(FourCC("WAVE"), riff), RiffStatus::NotFound);

    f = RiffFile::Open(wave);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->DescendRiff(FourCC("AVI "), riff), RiffStatus::NotFound);
    ASSERT_EQ(f->DescendRiff(FourCC("WAVE"), riff), RiffStatus::Found);
    EXPECT_EQ(riff.dataOffset, 8);
    EXPECT_EQ(f->Tell(), 12);
    ASSERT_EQ(f->FindChunk(FourCC("fmt "), riff, fmt), RiffStatus::Found);
    EXPECT_EQ(fmt.size, 16u);
    EXPECT_EQ(fmt.dataOffset, 20);
    // Nothing after it: the end of the list, not a truncation.
    f->Seek(16, SEEK_CUR);
    EXPECT_EQ(f->FindChunk(FourCC("data"), riff, fmt), RiffStatus::NotFound);
}
