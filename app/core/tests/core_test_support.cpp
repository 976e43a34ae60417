/*
 * Backs the test doubles. RecordingSink appends each message under its mutex and wakes every
 * waiter. The signal builders mix seeded tone bursts, or a motif, into noise through the testdata
 * helpers. TempDir creates a randomly named directory under TMPDIR (or /tmp) and removes it, with
 * everything written into it, at destruction.
 */
#include "core_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <random>

#include "harkling_testdata/wav_writer.h"

namespace coretest {

std::vector<Message> RecordingSink::OfKind(Message::Kind kind) const {
    std::vector<Message> out;
    for (const Message& m : Messages())
        if (m.kind == kind) out.push_back(m);
    return out;
}

void RecordingSink::WaitFor(const std::function<bool(const std::vector<Message>&)>& pred) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked under the lock before waiting and again after each wake, so a
    // message recorded before the call is not missed.
    m_changed.wait(lock, [&] { return pred(m_messages); });
}

void RecordingSink::Add(const Message& m) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(m);
    }
    // Notifies and calls onMessage only after the lock is released, so a callback may call
    // Messages() or OfKind() without deadlocking on the same mutex.
    m_changed.notify_all();
    if (onMessage) onMessage(m);
}

testdata::Signal Motif(double seconds, std::uint64_t seed) {
    const double rate = 44100.0;
    testdata::Signal out(testdata::SampleCount(seconds, rate), 0.0f);
    testdata::Xorshift random(seed);
    double t = 0.02;
    // Bursts of 0.05 to 0.2 s are placed from 0.02 s until 0.1 s before the end, each followed by
    // a 0.03 to 0.15 s gap; the resize below holds the result at exactly the requested sample
    // count.
    while (t < seconds - 0.1) {
        const double length = 0.05 + 0.15 * random.Uniform();
        const double freq = random.Uniform() < 0.5 ? 800.0 : 2000.0;
        const double amplitude = 4000.0 + 6000.0 * random.Uniform();
        testdata::MixAt(out, testdata::ToneBurst(length, freq, amplitude, rate, 0.005), testdata::SampleCount(t, rate));
        t += length + 0.03 + 0.12 * random.Uniform();
    }
    out.resize(testdata::SampleCount(seconds, rate));
    return out;
}

testdata::Signal Scene(double seconds, const testdata::Signal& motif, const std::vector<double>& starts,
                       std::uint64_t seed) {
    testdata::Signal s = testdata::BrownNoise(testdata::SampleCount(seconds, 44100.0), 300.0, seed);
    for (double start : starts) testdata::MixAt(s, motif, testdata::SampleCount(start, 44100.0));
    s.resize(testdata::SampleCount(seconds, 44100.0));
    return s;
}

testdata::Signal FaintCopy(const testdata::Signal& motif) {
    testdata::Signal s = testdata::WhiteNoise(testdata::SampleCount(10.0, 44100), 300.0, 11);
    testdata::MixAt(s, motif, testdata::SampleCount(3.0, 44100), 0.025);
    return s;
}

TempDir::TempDir() {
    std::random_device random;
    const std::uint64_t name = std::uint64_t(random()) << 32 | random();
    const char* base = std::getenv("TMPDIR");
    m_dir = std::string(base ? base : "/tmp") + "/harkling-core-" + std::to_string(name);
    std::filesystem::create_directories(m_dir);
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::string TempDir::Mono(const std::string& name, const testdata::Signal& s) const {
    const std::string path = Path(name);
    testdata::WriteWav16(path, testdata::ToPcm16(s), 1, 44100);
    return path;
}

std::string TempDir::Stereo(const std::string& name, const testdata::Signal& left,
                            const testdata::Signal& right) const {
    const std::vector<std::int16_t> l = testdata::ToPcm16(left), r = testdata::ToPcm16(right);
    std::vector<std::int16_t> frames;
    // Frames stop at the shorter of the two channels.
    for (std::size_t i = 0; i < l.size() && i < r.size(); ++i) {
        frames.push_back(l[i]);
        frames.push_back(r[i]);
    }
    const std::string path = Path(name);
    testdata::WriteWav16(path, frames, 2, 44100);
    return path;
}

}  // namespace coretest
