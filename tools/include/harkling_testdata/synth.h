#pragma once
// Deterministic signal synthesis for tests and demo data.
//
// A Signal is mono, in sample units (full scale +-32767), at a rate given
// per call. Everything is reproducible from its arguments: noise comes from
// a seeded xorshift generator, never from the clock. ToPcm16 rounds to
// nearest and clips.
//
//   Signal in = BrownNoise(60 * 44100, 300.0, 7);
//   MixAt(in, ToneBurst(0.08, 800.0, 8000.0, 44100, 0.005), 44100 * 3);
//   WriteWav16(path, ToPcm16(in), 1, 44100);

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testdata {

using Signal = std::vector<float>;

// xorshift64*: small, fast, and the same sequence on every platform.
class Xorshift {
public:
    explicit Xorshift(std::uint64_t seed) : m_state(seed ? seed : 0x9E3779B97F4A7C15ULL) {}
    std::uint64_t Next();
    double Uniform();    // [0, 1)
    double Symmetric();  // [-1, 1)
    double Gauss();      // mean 0, variance 1 (Box-Muller)

private:
    std::uint64_t m_state;
};

// Brown noise one sample at a time: leaky-integrated white noise (a 6 dB
// per octave slope above ~20 Hz at 44.1 kHz), scaled by its stationary
// RMS so that a long run has about the given RMS. Streams without limit.
class BrownNoiseSource {
public:
    BrownNoiseSource(double rms, std::uint64_t seed);
    float Next();

private:
    Xorshift m_rng;
    double m_state = 0.0;
    double m_gain;
};

// Samples for `seconds` at `rate`, rounded to nearest.
std::size_t SampleCount(double seconds, double rate);

Signal WhiteNoise(std::size_t count, double rms, std::uint64_t seed);
// `count` samples of BrownNoiseSource.
Signal BrownNoise(std::size_t count, double rms, std::uint64_t seed);

// Sine of `freq` Hz at `amplitude`, starting at `phase` radians.
Signal Tone(double seconds, double freq, double amplitude, double rate, double phase = 0.0);
// Tone with raised-cosine attack and release of `rampSeconds` each.
Signal ToneBurst(double seconds, double freq, double amplitude, double rate, double rampSeconds);
// Linear sweep from f0 to f1 Hz over the duration, phase-continuous.
Signal Chirp(double seconds, double f0, double f1, double amplitude, double rate);
// amplitude * (1 + depth * sin(2 pi modFreq t)) / (1 + depth) * sin(2 pi carrier t).
Signal AmTone(double seconds, double carrier, double modFreq, double depth, double amplitude, double rate);

// Irregular bursts of a `freq` Hz tone: on-times, off-times and raised-cosine
// ramps drawn uniformly from the given ranges (seconds) by `rng`; starts on.
struct BurstRhythm {
    double onMin, onMax, offMin, offMax, rampMin, rampMax;
};
Signal RandomBursts(double seconds, double freq, double amplitude, double rate, const BurstRhythm& rhythm,
                    Xorshift& rng);
// A `freq` Hz tone whose envelope moves linearly between random levels in
// [floor, 1] at knots spaced randomly in [knotMin, knotMax] seconds.
Signal RandomEnvelopeTone(double seconds, double freq, double amplitude, double rate, double floor, double knotMin,
                          double knotMax, Xorshift& rng);
// Phase-continuous chirps between random frequencies in [fLow, fHigh], each
// of a random length in [segMin, segMax] seconds and random level in
// [levelMin, 1], with short ramps between segments and random gaps up to `gapMax`.
Signal RandomChirps(double seconds, double fLow, double fHigh, double amplitude, double rate, double segMin,
                    double segMax, double levelMin, double gapMax, Xorshift& rng);

// Row and column frequencies of a DTMF key ('0'-'9', '*', '#', 'A'-'D').
// False for any other character.
bool DtmfFrequencies(char key, double& row, double& column);
// The key's two tones, each at `amplitude`; empty for an unknown key.
Signal DtmfKey(char key, double seconds, double amplitude, double rate);
// Keys of `digits` as tones of `toneSeconds` separated by `pauseSeconds` of silence.
Signal DtmfDial(const char* digits, double toneSeconds, double pauseSeconds, double amplitude, double rate);

// dst[offset + i] += gain * src[i], growing dst when src reaches past its end.
void MixAt(Signal& dst, const Signal& src, std::size_t offset, double gain = 1.0);
// Appends `src` to `dst`.
void Append(Signal& dst, const Signal& src);
// Multiplies by a raised-cosine fade of `count` samples at both ends.
void Fade(Signal& s, std::size_t count);
// Round to nearest, clip to [-32768, 32767].
std::vector<std::int16_t> ToPcm16(const Signal& s);

}  // namespace testdata
