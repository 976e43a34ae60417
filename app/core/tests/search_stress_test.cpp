// Starts and stops sound searches in a loop, the dialog's way: the sink
// only queues each message, and the owner thread handles the queue between
// its own calls. Some searches are stopped, some waited for without
// handling anything meanwhile (an owner blocked in Wait must not block the
// worker), some handled until their done arrives, where IsRunning() must
// already be false. Once on a WAV, once on a decoded FLAC, whose read-ahead
// thread a stop must end wherever it is. Meant for ThreadSanitizer; also a
// plain test.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include <sndfile.h>

#include "core_test_support.h"
#include "sound_fixtures.h"

using namespace coretest;

namespace {

// Messages wait in a queue for the owner thread, as posted events do.
class QueuedSink : public ISearchSink {
public:
    void PostInputInfo(const InputInfo& info) override {
        Push([this, info] { m_handled.PostInputInfo(info); });
    }
    void PostSampleStatus(const SampleStatus& s) override {
        Push([this, s] { m_handled.PostSampleStatus(s); });
    }
    void PostProgress(SearchTag tag, std::uint64_t position) override {
        Push([this, tag, position] { m_handled.PostProgress(tag, position); });
    }
    void PostEvent(const SearchEvent& e) override {
        Push([this, e] { m_handled.PostEvent(e); });
    }
    void PostDone(const SearchDone& d) override {
        Push([this, d] { m_handled.PostDone(d); });
    }

    // Handles what is queued now, on the calling (owner) thread.
    void Pump() {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            batch.swap(m_queue);
        }
        for (auto& handle : batch) handle();
    }
    RecordingSink& Handled() { return m_handled; }

private:
    void Push(std::function<void()> handle) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(handle));
    }
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
    RecordingSink m_handled;
};

// 24 searches of `request` started, stopped, waited for; their messages
// as handled go to `messages`.
void StartStopLoop(const SoundSearchRequest& request, std::vector<Message>& messages) {
    QueuedSink sink;
    {
        CSearchJob search(sink);
        SearchTag running = 0;
        bool doneHandled = false;
        sink.Handled().onMessage = [&](const Message& m) {
            if (m.kind != Message::Done || m.tag != running) return;
            doneHandled = true;
            EXPECT_FALSE(search.IsRunning()) << "tag " << m.tag;
        };
        for (int round = 0; round < 24; ++round) {
            running = search.Start(request);
            doneHandled = false;
            if (round % 4 == 3) {
                search.Wait();
            } else if (round % 4 == 2) {
                while (!doneHandled) {
                    sink.Pump();
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                search.Wait();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(300 * round));
                sink.Pump();
                search.StopSearch();
            }
        }
        // The handler refers to this scope; messages pumped after it are only recorded.
        sink.Handled().onMessage = nullptr;
    }
    sink.Pump();

    // Per tag: done exactly once, last of that tag; tags never interleave.
    messages = sink.Handled().Messages();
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
    EXPECT_GE(finished, 12);
}

}  // namespace

TEST(SearchStress, StartStopLoop) {
    TempDir dir;
    const testdata::Signal motif = Motif(1.5, 2);
    const std::string sample = dir.Mono("s.wav", motif);
    SoundSearchRequest request(dir.Mono("in.wav", Scene(3.0, motif, {0.5})));
    request.samplePaths = {sample, sample};
    std::vector<Message> messages;
    StartStopLoop(request, messages);
}

TEST(SearchStress, DecodedInputStartStopLoop) {
    TempDir dir;
    const testdata::Signal motif = Motif(1.5, 2);
    const std::string sample = dir.Mono("s.wav", motif);
    // 48 kHz stereo FLAC: decoded, converted and read ahead on a second thread.
    const std::vector<float> scene = fixtures::Float(testdata::ToPcm16(Scene(3.0, motif, {0.5})));
    const std::string input = dir.Path("in.flac");
    ASSERT_TRUE(fixtures::WriteSound(input, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2,
                                     fixtures::Spread(fixtures::Resampled(scene, 44100, 48000), 2, 0)));
    SoundSearchRequest request(input);
    request.samplePaths = {sample, sample};
    std::vector<Message> messages;
    StartStopLoop(request, messages);
    std::size_t decoded = 0, finds = 0;
    for (const Message& m : messages) {
        decoded += m.kind == Message::Input && m.input.decoded;
        finds += m.kind == Message::Event;
    }
    EXPECT_GE(decoded, 12u);
    EXPECT_GE(finds, 12u) << "every finished search finds the motif";
}
