// A batch's share done: each input by its file's size, those under way by
// the share of their data read.
#include <gtest/gtest.h>

#include <fstream>

#include "batch_progress.h"
#include "core_test_support.h"

using namespace coretest;

namespace {

TEST(BatchProgress, InputsWeighTheirSizeAndCountWhileSearched) {
    const TempDir dir;
    std::ofstream(dir.Path("small")) << std::string(1000, 'x');
    std::ofstream(dir.Path("big")) << std::string(3000, 'x');
    CBatchProgress progress({dir.Path("small"), dir.Path("big"), dir.Path("missing")});
    const double total = 1000 + 3000 + 1;  // the missing one weighs next to nothing
    EXPECT_EQ(progress.Fraction(), 0.0);

    progress.Progress(1, 441000, 882000, 88200);  // half the big one: 5 s of sound
    EXPECT_DOUBLE_EQ(progress.Fraction(), 1500 / total);
    EXPECT_DOUBLE_EQ(progress.AudioSeconds(), 5.0);
    progress.Progress(0, 88200, 176400, 88200);  // under way at once
    EXPECT_DOUBLE_EQ(progress.Fraction(), 2000 / total);
    EXPECT_DOUBLE_EQ(progress.AudioSeconds(), 6.0);

    progress.Done(0, 2.0);  // the small one ends: all of it, its own seconds
    EXPECT_DOUBLE_EQ(progress.Fraction(), 2500 / total);
    EXPECT_DOUBLE_EQ(progress.AudioSeconds(), 7.0);
    EXPECT_EQ(progress.DoneCount(), 1u);
    progress.Progress(0, 0, 176400, 88200);  // late news of an input that ended: ignored
    progress.Done(0, 2.0);
    EXPECT_DOUBLE_EQ(progress.Fraction(), 2500 / total);
    EXPECT_EQ(progress.DoneCount(), 1u);

    progress.Done(2, 0.0);  // refused
    progress.Done(1, 10.0);
    EXPECT_EQ(progress.Fraction(), 1.0);
    EXPECT_DOUBLE_EQ(progress.AudioSeconds(), 12.0);
    EXPECT_EQ(progress.DoneCount(), 3u);
}

}  // namespace
