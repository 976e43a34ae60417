#pragma once
// Helpers of the matcher tests: PCM bytes from signals, a matcher learnt
// from signals, and a score recorder.

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "harkling_testdata/synth.h"
#include "harkling_testdata/wav_writer.h"
#include "specmatch.h"

namespace spectest {

constexpr double kRate = 44100.0;

inline std::vector<unsigned char> Bytes(const testdata::Signal& s) {
    return testdata::Pcm16Bytes(testdata::ToPcm16(s));
}

inline tWAVEFORMATEX Mono() { return testdata::Pcm16Format(1, 44100); }

// Learns every signal; fails the test when one is refused.
inline void Learn(CSpecMatch& m, const std::vector<testdata::Signal>& sounds) {
    for (const testdata::Signal& s : sounds) {
        const std::vector<unsigned char> b = Bytes(s);
        SpecRefusal why;
        ASSERT_EQ(m.AddTemplate(b.data(), b.size(), Mono(), 0, &why), 1) << why.text;
    }
}

// Feeds `input` in pieces of `piece` bytes (0: whole), flushes, returns the finds.
inline std::vector<SpecFind> Feed(CSpecMatch& m, const std::vector<unsigned char>& input, std::size_t piece = 0) {
    std::vector<SpecFind> finds;
    auto take = [&] {
        for (std::size_t i = 0; i < m.GetFindCount(); ++i) finds.push_back(m.GetFind(i));
        m.ClearFinds();
    };
    if (piece == 0) piece = input.size();
    for (std::size_t at = 0; at < input.size(); at += piece) {
        m.Process(input.data() + at, std::min(piece, input.size() - at));
        take();
    }
    m.Flush();
    take();
    return finds;
}

// The same finds, scores to the bit.
inline void ExpectSameFinds(const std::vector<SpecFind>& finds, const std::vector<SpecFind>& reference) {
    ASSERT_EQ(finds.size(), reference.size());
    for (std::size_t i = 0; i < finds.size(); ++i) {
        EXPECT_EQ(finds[i].index, reference[i].index);
        EXPECT_EQ(finds[i].endSample, reference[i].endSample);
        EXPECT_EQ(finds[i].score, reference[i].score);
    }
}

// Every template's score at every frame (the sink is called from the
// threads that match the templates).
class ScoreRecord : public ISpecScoreSink {
public:
    void Scores(unsigned short index, std::uint64_t firstFrame, const float* scores, std::size_t count) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<float>& v = byTemplate[index];
        if (v.size() < firstFrame + count) v.resize(firstFrame + count, -1.0f);
        std::copy(scores, scores + count, v.begin() + std::ptrdiff_t(firstFrame));
    }
    std::map<unsigned short, std::vector<float>> byTemplate;

private:
    std::mutex m_mutex;
};

}  // namespace spectest
