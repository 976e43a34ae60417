/*
 * Builds the demo data set: three sounds synthesised from fixed seeds, and an input of brown noise
 * plus white hiss made one minute at a time, into which each minute mixes the sounds at the kSlots
 * times and the dialled code at kCodeStart. Each insertion's start and end go into the truth list.
 * DemoInput keeps the noise generators and a minute counter across calls, so minutes must be asked
 * for in order; MakeDemoSet and harkling-gen both do this, which is why minute m comes out the
 * same whatever the total length.
 */
#include "demo_set.h"

#include <algorithm>
#include <cstdio>

namespace demo {

using namespace testdata;

namespace {

// Background: brown noise for the rumble plus a little white hiss.
constexpr double kBrownRms = 1500.0;
constexpr double kWhiteRms = 120.0;
// DTMF: 70 ms keys, 20 ms pauses (the tone search forgets digits after 40 ms
// without one, and a 20 ms pause never spans four of its 10 ms blocks).
constexpr double kKeySeconds = 0.070;
constexpr double kKeyPause = 0.020;
constexpr double kKeyAmplitude = 6000.0;

// Both burst layers draw from the same generator, one after the other, so the second layer's
// rhythm depends on the first's draws; swapping or changing either call changes both layers.
Sound Chime() {
    Xorshift rng(0xC41E);
    Signal s = RandomBursts(3.0, 800.0, 7000.0, kRate, {0.040, 0.160, 0.030, 0.120, 0.002, 0.015}, rng);
    MixAt(s, RandomBursts(3.0, 2000.0, 6000.0, kRate, {0.025, 0.090, 0.040, 0.200, 0.002, 0.010}, rng), 0);
    return {"chime", s};
}

Sound Sweep() {
    Xorshift rng(0x5EE9);
    Signal s = RandomChirps(2.5, 550.0, 2400.0, 9000.0, kRate, 0.080, 0.300, 0.4, 0.060, rng);
    return {"sweep", s};
}

Sound Warble() {
    Xorshift rng(0x3A7B);
    Signal s = RandomEnvelopeTone(3.5, 790.0, 6000.0, kRate, 0.05, 0.030, 0.120, rng);
    MixAt(s, RandomEnvelopeTone(3.5, 2010.0, 6000.0, kRate, 0.05, 0.030, 0.120, rng), 0);
    return {"warble", s};
}

// Placement within each minute: sound index and start second.
struct Slot {
    int sound;
    double start;
};
// Sound 0 (chime) and sound 1 (sweep) are inserted twice a minute and sound 2 (warble) once. With
// the 2.5 to 3.5 s sounds made above, no slot overlaps another slot or the code at 31 s.
constexpr Slot kSlots[] = {{0, 5.0}, {1, 14.0}, {2, 23.5}, {0, 38.0}, {1, 47.5}};
constexpr double kCodeStart = 31.0;

}  // namespace

std::vector<Sound> MakeSounds() {
    std::vector<Sound> sounds = {Chime(), Sweep(), Warble()};
    // The fade of about 220 samples at each end keeps an insertion from starting or stopping with
    // a step.
    for (Sound& s : sounds) Fade(s.clean, SampleCount(0.005, kRate));
    return sounds;
}

DemoInput::DemoInput(const std::vector<Sound>& sounds)
    : m_sounds(sounds), m_brown(kBrownRms, 0xB20C), m_white(0x417E),
      m_code(DtmfDial(kCode, kKeySeconds, kKeyPause, kKeyAmplitude, kRate)) {}

Signal DemoInput::NextMinute(std::vector<Insertion>& truth) {
    Signal minute(SampleCount(60.0, kRate));
    // The generators are members, so each minute continues the previous minute's noise rather than
    // restarting it.
    for (float& v : minute) v = float(m_brown.Next() + kWhiteRms * m_white.Gauss());
    // Post-increment: the first call gets base 0, the second 60.
    const double base = 60.0 * m_minute++;
    std::vector<Insertion> rows;
    auto insert = [&](const Signal& s, double start, const std::string& what) {
        const std::size_t at = SampleCount(start, kRate);
        MixAt(minute, s, at);
        // Times come from the rounded sample index rather than from `start`, so the truth matches
        // the samples exactly; for example, in minute 1 a chime at 5.0 s starts at sample 220500,
        // giving start 65.0.
        rows.push_back({what, base + double(at) / kRate, base + double(at + s.size()) / kRate});
    };
    for (const Slot& slot : kSlots) {
        const Sound& s = m_sounds[std::size_t(slot.sound)];
        insert(s.clean, slot.start, SampleFileName(s));
    }
    insert(m_code, kCodeStart, std::string("dtmf:") + kCode);
    // Sorting is needed because the code at 31 s falls between the 23.5 s and 38 s slots. Minutes
    // are appended in order, so the whole truth list stays in time order.
    std::sort(rows.begin(), rows.end(), [](const Insertion& a, const Insertion& b) { return a.start < b.start; });
    truth.insert(truth.end(), rows.begin(), rows.end());
    return minute;
}

DemoSet MakeDemoSet(int minutes) {
    DemoSet d;
    d.sounds = MakeSounds();
    DemoInput input(d.sounds);
    for (int m = 0; m < minutes; ++m) Append(d.input, input.NextMinute(d.truth));
    return d;
}

std::string SampleFileName(const Sound& s) { return "sample-" + s.name + ".wav"; }

std::string TruthTsv(const std::vector<Insertion>& truth) {
    std::string out = "# what\tstart_s\tend_s\n";
    char line[160];
    for (const Insertion& i : truth) {
        std::snprintf(line, sizeof line, "%s\t%.3f\t%.3f\n", i.what.c_str(), i.start, i.end);
        out += line;
    }
    return out;
}

}  // namespace demo
