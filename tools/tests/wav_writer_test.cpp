// The writer's byte layout (reading back through the opener is tested in app/wav).
#include <gtest/gtest.h>

#include "harkling_testdata/wav_writer.h"

using namespace testdata;

TEST(WavWriter, CanonicalHeaderBytes) {
    const Bytes b = EncodeWav16({1, -2, 3}, 1, 44100);
    const Bytes want = {'R', 'I', 'F', 'F', 42,  0,   0, 0,    'W',  'A', 'V', 'E',  'f',  'm',  't', ' ', 16,
                        0,   0,   0,   1,   0,   1,   0, 0x44, 0xAC, 0,   0,   0x88, 0x58, 0x01, 0,   2,   0,
                        16,  0,   'd', 'a', 't', 'a', 6, 0,    0,    0,   1,   0,    0xFE, 0xFF, 3,   0};
    EXPECT_EQ(b, want);
    // Header and samples written in parts give the same file.
    Bytes parts = Wav16Header(1, 44100, 6);
    const Bytes pcm = Pcm16Bytes({1, -2, 3});
    parts.insert(parts.end(), pcm.begin(), pcm.end());
    EXPECT_EQ(parts, want);
}

TEST(WavWriter, BuilderPadsOddChunksAndKeepsLies) {
    const Bytes b = WavBuilder().Chunk("LIST", {9, 9, 9}).Header("data", 1000).Zeros(2).RiffSize(7).Build();
    const Bytes want = {'R', 'I', 'F', 'F', 7, 0, 0, 0,   'W', 'A', 'V', 'E',  'L', 'I', 'S', 'T', 3,
                        0,   0,   0,   9,   9, 9, 0, 'd', 'a', 't', 'a', 0xE8, 3,   0,   0,   0,   0};
    EXPECT_EQ(b, want);
    // fmt chunks of any size: the record cut short or zero-extended.
    EXPECT_EQ(WavBuilder().Fmt(Pcm16Format(2, 8000), 14).Build().size(), 12u + 8 + 14);
    const Bytes wide = WavBuilder().Fmt(Pcm16Format(2, 8000), 40).Build();
    ASSERT_EQ(wide.size(), 12u + 8 + 40);
    EXPECT_EQ(wide[20 + 12], 4);  // nBlockAlign of two 16-bit channels
    EXPECT_EQ(wide[20 + 39], 0);
}
