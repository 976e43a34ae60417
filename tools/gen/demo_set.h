#pragma once
// The demo data set: background noise with three synthetic sounds inserted
// at known times (some twice) and the DTMF code "5695" dialled once per
// minute. Minute m is the same in every run and for every length.
//
// Each sound has energy in both analysis bands (around 800 Hz and 2000 Hz)
// with an irregular envelope of its own, so that the sound search finds it
// and does not confuse it with the others or with the noise.

#include <string>
#include <vector>

#include "harkling_testdata/synth.h"

namespace demo {

constexpr double kRate = 44100.0;
constexpr const char* kCode = "5695";

struct Sound {
    std::string name;        // sample file is "sample-<name>.wav"
    testdata::Signal clean;  // exactly the sound, 2 to 4 s
};

struct Insertion {
    std::string what;               // sample file name, or "dtmf:5695"
    double start = 0.0, end = 0.0;  // seconds
};

struct DemoSet {
    std::vector<Sound> sounds;
    testdata::Signal input;
    std::vector<Insertion> truth;  // in time order
};

std::vector<Sound> MakeSounds();

// The input one minute at a time, so that long inputs need little memory.
class DemoInput {
public:
    explicit DemoInput(const std::vector<Sound>& sounds);
    // The next minute's samples; appends its insertions to `truth`.
    testdata::Signal NextMinute(std::vector<Insertion>& truth);

private:
    const std::vector<Sound>& m_sounds;
    testdata::BrownNoiseSource m_brown;
    testdata::Xorshift m_white;
    testdata::Signal m_code;
    int m_minute = 0;
};

DemoSet MakeDemoSet(int minutes);

std::string SampleFileName(const Sound& s);
// "# what<TAB>start_s<TAB>end_s" then one line per insertion, times in ms precision.
std::string TruthTsv(const std::vector<Insertion>& truth);

}  // namespace demo
