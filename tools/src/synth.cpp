/*
 * Generates repeatable test signals: noise, tones, chirps, modulated and bursty tones and DTMF
 * keys, plus helpers to mix, append, fade and convert to 16-bit samples. Every random generator
 * draws from an Xorshift, built from a seed or passed in by the caller, so the same seed or
 * generator state gives the same signal. The shaped generators size their buffers through
 * SampleCount and join their pieces with Fade and MixAt.
 */
#include "harkling_testdata/synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testdata {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBrownLeak = 0.997;  // keeps the walk bounded, no DC drift

}  // namespace

std::uint64_t Xorshift::Next() {
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return m_state * 0x2545F4914F6CDD1DULL;
}

// Keeps the top 53 bits of Next and scales them into [0, 1): 0 can come out, 1 cannot.
double Xorshift::Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }

double Xorshift::Symmetric() { return 2.0 * Uniform() - 1.0; }

double Xorshift::Gauss() {
    double u1 = Uniform();
    double u2 = Uniform();
    // Box-Muller needs a finite log(u1), and Uniform can return exactly 0.
    if (u1 < 1e-300) u1 = 1e-300;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

std::size_t SampleCount(double seconds, double rate) {
    // Rounds to the nearest sample: 0.07 s at 44100 Hz is 3087 samples; zero or negative durations
    // give none.
    return seconds <= 0.0 ? 0 : std::size_t(std::llround(seconds * rate));
}

Signal WhiteNoise(std::size_t count, double rms, std::uint64_t seed) {
    Xorshift rng(seed);
    Signal s(count);
    for (float& v : s) v = float(rng.Gauss() * rms);
    return s;
}

// y = leak * y + g has the stationary variance 1 / (1 - leak^2).
BrownNoiseSource::BrownNoiseSource(double rms, std::uint64_t seed)
    : m_rng(seed), m_gain(rms * std::sqrt(1.0 - kBrownLeak * kBrownLeak)) {}

float BrownNoiseSource::Next() {
    // A leaky random walk: the leak below 1 pulls the state back toward zero, and m_gain scales
    // its stationary spread to the asked rms.
    m_state = kBrownLeak * m_state + m_rng.Gauss();
    return float(m_gain * m_state);
}

Signal BrownNoise(std::size_t count, double rms, std::uint64_t seed) {
    BrownNoiseSource source(rms, seed);
    Signal s(count);
    for (float& v : s) v = source.Next();
    return s;
}

Signal Tone(double seconds, double freq, double amplitude, double rate, double phase) {
    Signal s(SampleCount(seconds, rate));
    const double w = 2.0 * kPi * freq / rate;
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = float(amplitude * std::sin(w * double(i) + phase));
    return s;
}

Signal ToneBurst(double seconds, double freq, double amplitude, double rate, double rampSeconds) {
    Signal s = Tone(seconds, freq, amplitude, rate);
    Fade(s, SampleCount(rampSeconds, rate));
    return s;
}

Signal Chirp(double seconds, double f0, double f1, double amplitude, double rate) {
    Signal s(SampleCount(seconds, rate));
    // k is the sweep rate in Hz per second; the phase is the integral of f0 + k t, so the pitch
    // runs from f0 at the start to f1 at the end.
    const double k = seconds > 0.0 ? (f1 - f0) / seconds : 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        s[i] = float(amplitude * std::sin(2.0 * kPi * (f0 * t + 0.5 * k * t * t)));
    }
    return s;
}

Signal AmTone(double seconds, double carrier, double modFreq, double depth, double amplitude, double rate) {
    Signal s(SampleCount(seconds, rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / rate;
        // Dividing by 1 + depth keeps the envelope at most 1: with depth 0.5 it swings between 1/3
        // and 1.
        const double env = (1.0 + depth * std::sin(2.0 * kPi * modFreq * t)) / (1.0 + depth);
        s[i] = float(amplitude * env * std::sin(2.0 * kPi * carrier * t));
    }
    return s;
}

namespace {

double Between(Xorshift& rng, double lo, double hi) { return lo + (hi - lo) * rng.Uniform(); }

}  // namespace

Signal RandomBursts(double seconds, double freq, double amplitude, double rate, const BurstRhythm& r, Xorshift& rng) {
    const std::size_t total = SampleCount(seconds, rate);
    Signal s(total, 0.0f);
    const double w = 2.0 * kPi * freq / rate;
    std::size_t pos = 0;
    while (pos < total) {
        // At least one sample on, so pos always advances even when the drawn length rounds to
        // zero.
        const std::size_t on = std::max<std::size_t>(1, SampleCount(Between(rng, r.onMin, r.onMax), rate));
        const std::size_t ramp = SampleCount(Between(rng, r.rampMin, r.rampMax), rate);
        // The last burst is cut at the end of the signal, and Fade clamps its ramp to half of what
        // is left.
        Signal burst(std::min(on, total - pos));
        // The sine runs on the absolute position, so all bursts share one continuous carrier
        // phase, as if gated from a single tone.
        for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = float(amplitude * std::sin(w * double(pos + i)));
        Fade(burst, ramp);
        MixAt(s, burst, pos);
        pos += on + SampleCount(Between(rng, r.offMin, r.offMax), rate);
    }
    return s;
}

Signal RandomEnvelopeTone(double seconds, double freq, double amplitude, double rate, double floor, double knotMin,
                          double knotMax, Xorshift& rng) {
    Signal s(SampleCount(seconds, rate));
    const double w = 2.0 * kPi * freq / rate;
    double from = Between(rng, floor, 1.0), to = Between(rng, floor, 1.0);
    std::size_t start = 0, len = std::max<std::size_t>(1, SampleCount(Between(rng, knotMin, knotMax), rate));
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A new segment starts from the last target level, so the envelope is piecewise linear
        // with no jumps.
        if (i - start >= len) {
            start = i;
            from = to;
            to = Between(rng, floor, 1.0);
            len = std::max<std::size_t>(1, SampleCount(Between(rng, knotMin, knotMax), rate));
        }
        const double env = from + (to - from) * double(i - start) / double(len);
        s[i] = float(amplitude * env * std::sin(w * double(i)));
    }
    return s;
}

Signal RandomChirps(double seconds, double fLow, double fHigh, double amplitude, double rate, double segMin,
                    double segMax, double levelMin, double gapMax, Xorshift& rng) {
    const std::size_t total = SampleCount(seconds, rate);
    Signal s(total, 0.0f);
    double f = Between(rng, fLow, fHigh), phase = 0.0;
    std::size_t pos = 0;
    while (pos < total) {
        // The frequency glides linearly from f toward to over the full len, even when the segment
        // is cut short at the end.
        const std::size_t len = std::max<std::size_t>(2, SampleCount(Between(rng, segMin, segMax), rate));
        const double to = Between(rng, fLow, fHigh);
        const double level = Between(rng, levelMin, 1.0);
        Signal seg(std::min(len, total - pos));
        for (std::size_t i = 0; i < seg.size(); ++i) {
            const double fi = f + (to - f) * double(i) / double(len);
            // The phase is accumulated and carried across segments, so joins have no phase jump
            // where the frequency changes.
            phase += 2.0 * kPi * fi / rate;
            seg[i] = float(amplitude * level * std::sin(phase));
        }
        Fade(seg, SampleCount(0.004, rate));
        MixAt(s, seg, pos);
        f = to;
        pos += len + SampleCount(Between(rng, 0.0, gapMax), rate);
    }
    return s;
}

bool DtmfFrequencies(char key, double& row, double& column) {
    static const char kKeys[] = "123A456B789C*0#D";
    static const double kRows[] = {697.0, 770.0, 852.0, 941.0};
    static const double kColumns[] = {1209.0, 1336.0, 1477.0, 1633.0};
    // strchr would find the terminating null for key 0 and give index 16, past the tables, so 0 is
    // turned away first.
    const char* p = key ? std::strchr(kKeys, key) : nullptr;
    if (!p) return false;
    const std::ptrdiff_t i = p - kKeys;
    // Four keys per row in kKeys: '5' sits at index 5, giving row 770 Hz and column 1336 Hz.
    row = kRows[i / 4];
    column = kColumns[i % 4];
    return true;
}

Signal DtmfKey(char key, double seconds, double amplitude, double rate) {
    double row = 0.0, column = 0.0;
    if (!DtmfFrequencies(key, row, column)) return {};
    Signal s = Tone(seconds, row, amplitude, rate);
    // The two tones are summed, so the peak can reach twice amplitude.
    MixAt(s, Tone(seconds, column, amplitude, rate), 0);
    return s;
}

Signal DtmfDial(const char* digits, double toneSeconds, double pauseSeconds, double amplitude, double rate) {
    Signal s;
    const std::size_t pause = SampleCount(pauseSeconds, rate);
    for (const char* d = digits; *d; ++d) {
        // A pause goes only between keys; a key with no frequencies appends nothing but still gets
        // its pause.
        if (d != digits) s.resize(s.size() + pause, 0.0f);
        Append(s, DtmfKey(*d, toneSeconds, amplitude, rate));
    }
    return s;
}

void MixAt(Signal& dst, const Signal& src, std::size_t offset, double gain) {
    // dst grows with zeros when src reaches past its end, so no source sample is dropped.
    if (dst.size() < offset + src.size()) dst.resize(offset + src.size(), 0.0f);
    for (std::size_t i = 0; i < src.size(); ++i) dst[offset + i] = float(dst[offset + i] + gain * src[i]);
}

void Append(Signal& dst, const Signal& src) { dst.insert(dst.end(), src.begin(), src.end()); }

void Fade(Signal& s, std::size_t count) {
    // At most half the length, so the two ramps never overlap; a one-sample signal gets no fade.
    count = std::min(count, s.size() / 2);
    for (std::size_t i = 0; i < count; ++i) {
        // A raised cosine sampled at step midpoints: the first gain is small but above zero, and
        // both ends get the same gains mirrored.
        const float g = float(0.5 - 0.5 * std::cos(kPi * (double(i) + 0.5) / double(count)));
        s[i] *= g;
        s[s.size() - 1 - i] *= g;
    }
}

std::vector<std::int16_t> ToPcm16(const Signal& s) {
    std::vector<std::int16_t> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Expects samples already at 16-bit scale, not +-1; under the default rounding mode
        // nearbyint sends halves to the even neighbour, and the clamp saturates out-of-range
        // values.
        const double v = std::nearbyint(double(s[i]));
        out[i] = std::int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

}  // namespace testdata
