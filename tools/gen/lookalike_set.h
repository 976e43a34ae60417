#pragma once
// The look-alike data set: 100 short sounds of which many are hard to tell
// apart by their envelopes alone (25 linear sweeps that differ in range,
// direction and duration, 40 tonal and 35 noisy sounds), and two minutes of
// pink noise with 12 of them inserted at 9 to 21 dB signal-to-noise ratio.
// Deterministic: the same sounds, input and truth in every run.

#include <string>
#include <vector>

#include "demo_set.h"
#include "harkling_testdata/synth.h"

namespace lookalike {

constexpr double kRate = 44100.0;
constexpr int kSweeps = 25;
constexpr int kSounds = 100;
constexpr double kInputSeconds = 120.0;
constexpr double kNoiseRms = 1000.0;

// Sound k, silence-padded to at least 1.2 s (samples are 1 to 10 s long);
// names "sweep-07", "tonal-12", "noisy-03".
struct Sound {
    std::string name;
    testdata::Signal clean;
};
std::vector<Sound> MakeSounds();

// Sweep k's parameters: range index k / 5, variant k % 5 (direction and
// duration); its neighbour differs in one of them.
struct SweepShape {
    double f0, f1, seconds;
};
SweepShape Sweep(int k);

// Pink noise (Kellet's filter over white noise), about `rms`.
testdata::Signal PinkNoise(std::size_t count, double rms, std::uint64_t seed);

struct Set {
    std::vector<Sound> sounds;
    testdata::Signal input;
    std::vector<demo::Insertion> truth;  // what = sample file name, in time order
};
Set MakeSet();

std::string SampleFileName(const Sound& s);  // "<name>.wav"

}  // namespace lookalike
