/*
 * Builds the look-alike set: 25 sweeps, 40 tonal and 35 noisy sounds, each faded and padded with
 * silence, and two minutes of pink noise into which 12 of them are mixed at rising signal-to-noise
 * ratio. Each sound's generator is seeded from a fixed constant plus its index. Rms measures a
 * sound only between its first and last non-zero sample, so neither the padding nor the noise
 * scaling depends on how much silence surrounds a sound.
 */
#include "lookalike_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lookalike {

using namespace testdata;

namespace {

constexpr double kPad = 0.1;  // silence on each side of a sound

// Over the sound itself: from its first to its last non-zero sample.
double Rms(const Signal& s) {
    // An empty or all-zero signal leaves first == last, and the result is 0; callers guard against
    // this with max(1e-9).
    std::size_t first = 0, last = s.size();
    while (first < last && s[first] == 0.0f) ++first;
    while (last > first && s[last - 1] == 0.0f) --last;
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) sum += double(s[i]) * s[i];
    return last > first ? std::sqrt(sum / double(last - first)) : 0.0;
}

// For example, a 0.8 s tone plus 0.1 s of silence on each side is 1.0 s, and is then extended at
// the end to 1.2 s (52920 samples).
Signal Padded(Signal s) {
    Fade(s, SampleCount(0.005, kRate));
    Signal out(SampleCount(kPad, kRate), 0.0f);
    Append(out, s);
    Append(out, Signal(SampleCount(kPad, kRate), 0.0f));
    const std::size_t least = SampleCount(1.2, kRate);
    if (out.size() < least) out.resize(least, 0.0f);
    return out;
}

// For example, ("sweep", 7) gives "sweep-07".
std::string Numbered(const char* kind, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%s-%02d", kind, n);
    return name;
}

// Tones: steady, two-tone, amplitude-modulated and bursty, spread in pitch.
Signal Tonal(int n) {
    Xorshift rng(0x70A1 + std::uint64_t(n));
    // Pitch runs from 400 Hz (n = 0) to 6250 Hz (n = 39); durations run from 0.8 to 1.2 s.
    const double f = 400.0 + 150.0 * n;
    const double seconds = 0.8 + 0.05 * (n % 9);
    switch (n % 4) {
    case 0: return ToneBurst(seconds, f, 8000.0, kRate, 0.02);
    case 1: {
        Signal s = ToneBurst(seconds, f, 5000.0, kRate, 0.02);
        MixAt(s, ToneBurst(seconds, f * 1.5, 4000.0, kRate, 0.02), 0);
        return s;
    }
    // The modulation rate is 4 to 10 Hz, from 4 + n % 7.
    case 2: return AmTone(seconds, f, 4.0 + n % 7, 0.8, 8000.0, kRate);
    default: return RandomBursts(seconds, f, 8000.0, kRate, {0.04, 0.15, 0.03, 0.10, 0.003, 0.01}, rng);
    }
}

// Noise: bursts of white noise, noise under a tone, and noisy chirps.
Signal Noisy(int n) {
    Xorshift rng(0x9015 + std::uint64_t(n));
    const double seconds = 0.8 + 0.04 * (n % 11);
    const std::size_t count = SampleCount(seconds, kRate);
    Signal s = WhiteNoise(count, 3000.0, 0x4E01 + std::uint64_t(n));
    switch (n % 3) {
    // On runs of 30 to 200 ms keep the noise, and off runs of 20 to 120 ms are zeroed; the last
    // run is cut at `count`.
    case 0: {  // on-off rhythm, starting on
        std::size_t i = 0;
        for (bool on = true; i < count; on = !on) {
            const std::size_t run = SampleCount(on ? 0.03 + 0.17 * rng.Uniform() : 0.02 + 0.1 * rng.Uniform(), kRate);
            for (std::size_t end = std::min(count, i + run); i < end; ++i)
                if (!on) s[i] = 0.0f;
        }
        return s;
    }
    case 1: {
        for (float& x : s) x *= 0.5f;
        // Noise at half level under a tone whose frequency rises by 90 Hz per index.
        MixAt(s, Tone(seconds, 700.0 + 90.0 * n, 6000.0, kRate), 0);
        return s;
    }
    default: MixAt(s, RandomChirps(seconds, 500.0, 5000.0, 8000.0, kRate, 0.05, 0.2, 0.4, 0.05, rng), 0, 1.0); return s;
    }
}

}  // namespace

SweepShape Sweep(int k) {
    // Rows are indexed by k / 5, so k must lie in 0 to 24. Variants 0 to 4 are: up over 1 s, down
    // over 1 s, up over 1.5 s, down over 1.5 s, up over 2 s. For example, k = 7 is an 800 to 2400
    // Hz sweep up over 1.5 s.
    static const double ranges[5][2] = {{600, 1800}, {800, 2400}, {1000, 3000}, {1500, 4000}, {2000, 6000}};
    static const double seconds[5] = {1.0, 1.0, 1.5, 1.5, 2.0};
    const double* r = ranges[k / 5];
    const int v = k % 5;
    const bool down = v == 1 || v == 3;
    return {down ? r[1] : r[0], down ? r[0] : r[1], seconds[v]};
}

Signal PinkNoise(std::size_t count, double rms, std::uint64_t seed) {
    Xorshift rng(seed);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    Signal s(count);
    for (float& v : s) {
        const double w = rng.Gauss();
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        // b6 is updated after it is used, so it carries the previous sample's white value.
        v = float(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        b6 = w * 0.115926;
    }
    // The measured RMS is rescaled to exactly `rms`.
    const double scale = rms / std::max(1e-9, Rms(s));
    for (float& v : s) v = float(v * scale);
    return s;
}

std::vector<Sound> MakeSounds() {
    std::vector<Sound> sounds;
    // The list order (sweeps 0 to 24, tonal 25 to 64, noisy 65 to 99) is what `picks` in MakeSet
    // indexes.
    for (int k = 0; k < kSweeps; ++k) {
        const SweepShape w = Sweep(k);
        sounds.push_back({Numbered("sweep", k), Padded(Chirp(w.seconds, w.f0, w.f1, 8000.0, kRate))});
    }
    for (int n = 0; n < 40; ++n) sounds.push_back({Numbered("tonal", n), Padded(Tonal(n))});
    for (int n = 0; n < kSounds - kSweeps - 40; ++n) sounds.push_back({Numbered("noisy", n), Padded(Noisy(n))});
    return sounds;
}

Set MakeSet() {
    Set set;
    set.sounds = MakeSounds();
    set.input = PinkNoise(SampleCount(kInputSeconds, kRate), kNoiseRms, 0x914C);
    // Mostly sweeps, some next to each other in the list; SNR 9 .. 21 dB.
    const int picks[12] = {0, 1, 6, 7, 12, 13, 18, 24, 27, 50, 70, 90};
    for (int i = 0; i < 12; ++i) {
        const Sound& sound = set.sounds[std::size_t(picks[i])];
        // SNR rises from 9 dB at i = 0 to 21 dB at i = 11, in steps of about 1.09 dB.
        const double snr = 9.0 + 12.0 * i / 11.0;
        // Scales the sound's own RMS to the target level; for example, at 9 dB the target is 1000
        // × 2.818 ≈ 2818.
        const double gain = kNoiseRms * std::pow(10.0, snr / 20.0) / std::max(1e-9, Rms(sound.clean));
        // The 9.5 s steps are larger than the 0.74 s of offset, so starts rise with i and the
        // truth stays in time order. Each truth span includes the 0.1 s padding at each end.
        const double start = 3.0 + 9.5 * i + 0.37 * (i % 3);
        MixAt(set.input, sound.clean, SampleCount(start, kRate), gain);
        set.truth.push_back({SampleFileName(sound), start, start + double(sound.clean.size()) / kRate});
    }
    return set;
}

std::string SampleFileName(const Sound& s) { return s.name + ".wav"; }

}  // namespace lookalike
