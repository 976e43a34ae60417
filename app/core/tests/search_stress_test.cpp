// Starts and stops sound searches in a loop against a control whose
// queries run on a separate owner thread, as in the dialog; some searches
// run to their end. Meant for ThreadSanitizer; also a plain test.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core_test_support.h"

using namespace coretest;

TEST(SearchStress, StartStopLoop) {
    TempDir dir;
    const testdata::Signal motif = Motif(1.5, 2);
    const std::string sample = dir.Mono("s.wav", motif);
    const std::string input = dir.Mono("in.wav", Scene(3.0, motif, {0.5}));

    QueuedControl control({sample, sample});
    std::atomic<bool> ownerRuns{true};
    std::thread owner([&] {
        while (ownerRuns.load()) {
            if (control.Pump() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    RecordingSink sink;
    {
        CSoundSearch search(control, sink);
        for (int round = 0; round < 24; ++round) {
            search.Start({input});
            if (round % 4 == 3) {
                search.Wait();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(300 * round));
                search.StopSearch();
            }
            EXPECT_FALSE(search.IsRunning());
        }
    }
    ownerRuns.store(false);
    owner.join();
    control.Pump();

    // Per tag: done exactly once, last of that tag; tags never interleave.
    const auto messages = sink.Messages();
    SearchTag current = 0;
    int finished = 0;
    bool doneSeen = true;
    for (const Message& m : messages) {
        if (m.tag != current) {
            ASSERT_TRUE(doneSeen) << "tag " << current << " ended without done";
            ASSERT_GT(m.tag, current);
            current = m.tag;
            doneSeen = false;
        }
        ASSERT_FALSE(doneSeen) << "message after done, tag " << m.tag;
        if (m.kind == Message::Done) {
            doneSeen = true;
            finished += m.done.end == SearchEnd::Finished;
        }
    }
    EXPECT_TRUE(doneSeen);
    EXPECT_EQ(current, 24u);
    EXPECT_GE(finished, 6);
}
