// The stream the worker lends the learner: a stop request ends a sample
// read at the next Read or Seek, so a stop during learning does not wait
// for a ten-second sample to be analysed.
#include <gtest/gtest.h>

#include <atomic>

#include "stop_aware_stream.h"

namespace {

// 1000 bytes that count how often they were read.
class CountingStream final : public CIHarklingStream {
public:
    int GetLength() override { return 1000; }
    int Read(unsigned char*, int, int count) override {
        ++reads;
        return count;
    }
    int Seek(int position) override { return 44 + position; }
    int reads = 0;
};

TEST(StopAwareStream, EndsTheReadOnceStopIsRequested) {
    CountingStream inner;
    std::atomic<bool> stop{false};
    CStopAwareStream guarded(inner, stop);
    unsigned char buffer[512];

    EXPECT_EQ(guarded.GetLength(), 1000);
    EXPECT_EQ(guarded.Read(buffer, 0, 512), 512);
    EXPECT_EQ(guarded.Seek(10), 54);
    EXPECT_EQ(inner.reads, 1);

    stop.store(true);
    EXPECT_EQ(guarded.Read(buffer, 0, 512), 0) << "the learner's end mark";
    EXPECT_LT(guarded.Seek(0), 1) << "a failed seek";
    EXPECT_EQ(inner.reads, 1) << "nothing read after the stop";
    EXPECT_EQ(guarded.GetLength(), 1000);
}

}  // namespace
