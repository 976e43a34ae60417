#pragma once
// Helpers of the landmark tests: sounds with plenty of landmarks, a
// background, PCM bytes, learning and feeding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "harkling_testdata/synth.h"
#include "harkling_testdata/wav_writer.h"
#include "landmark.h"

namespace lmtest {

constexpr double kRate = 44100.0;

inline std::vector<unsigned char> Bytes(const testdata::Signal& s) {
    return testdata::Pcm16Bytes(testdata::ToPcm16(s));
}
inline tWAVEFORMATEX Mono() { return testdata::Pcm16Format(1, 44100); }

// A sound of random chirps, different for every seed (1.5 s by default).
inline testdata::Signal Chirps(std::uint64_t seed, double seconds = 1.5) {
    testdata::Xorshift rng(seed);
    testdata::Signal s = testdata::RandomChirps(seconds, 300.0, 9000.0, 12000.0, kRate, 0.05, 0.2, 0.3, 0.05, rng);
    testdata::Fade(s, 200);
    return s;
}

// `s` played at `speed` (> 1 faster: shorter and higher), by linear interpolation.
inline testdata::Signal Played(const testdata::Signal& s, double speed) {
    testdata::Signal out(std::size_t(s.size() / speed));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double u = i * speed;
        const std::size_t k = std::min(std::size_t(u), s.size() - 2);
        const double w = u - k;
        out[i] = float((1.0 - w) * s[k] + w * s[k + 1]);
    }
    return out;
}

inline void Learn(CLandmarkSet& set, const std::vector<testdata::Signal>& sounds) {
    ASSERT_EQ(set.Init(LandmarkConfig{}), 1);
    for (const testdata::Signal& s : sounds) {
        const std::vector<unsigned char> b = Bytes(s);
        LandmarkRefusal why;
        ASSERT_EQ(set.AddSample(b.data(), b.size(), Mono(), 0, &why), 1) << why.text;
    }
}

// Feeds `input` in pieces of `piece` bytes (0: whole), flushes, returns the finds.
inline std::vector<LandmarkFind> Feed(CLandmarkMatch& m, const std::vector<unsigned char>& input,
                                      std::size_t piece = 0) {
    std::vector<LandmarkFind> finds;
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

inline void ExpectSameFinds(const std::vector<LandmarkFind>& a, const std::vector<LandmarkFind>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].index, b[i].index);
        EXPECT_EQ(a[i].score, b[i].score);
        EXPECT_EQ(a[i].startSample, b[i].startSample);
        EXPECT_EQ(a[i].endSample, b[i].endSample);
        EXPECT_EQ(a[i].stretch, b[i].stretch);
    }
}

}  // namespace lmtest
