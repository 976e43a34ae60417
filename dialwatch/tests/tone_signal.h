#pragma once
// Test signals for the tone detector: DTMF keys and single tones as 16-bit
// samples, noise, byte framing, and a block-by-block digit readout.

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dialwatch.h"

namespace tonetest {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRows[4] = {697, 770, 852, 941};
constexpr int kColumns[4] = {1209, 1336, 1477, 1633};
constexpr char kKeys[] = "123A456B789C*0#D";

inline tWAVEFORMATEX Format(std::uint32_t rate, std::uint16_t blockAlign = 2) {
    tWAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = static_cast<std::uint16_t>(blockAlign / 2 ? blockAlign / 2 : 1);
    f.nSamplesPerSec = rate;
    f.nBlockAlign = blockAlign;
    f.wBitsPerSample = 16;
    f.nAvgBytesPerSec = rate * blockAlign;
    return f;
}

inline std::int16_t Clip(double v) {
    const double r = std::lround(v);
    return static_cast<std::int16_t>(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

// Sum of sines (frequency, amplitude) over `count` samples, phase 0 at `start`.
inline void AddTones(std::vector<double>& out, std::size_t start, std::size_t count, double rate,
                     const std::vector<std::pair<double, double>>& tones) {
    if (out.size() < start + count) out.resize(start + count, 0.0);
    for (std::size_t t = 0; t < count; ++t)
        for (const auto& tone : tones) out[start + t] += tone.second * std::sin(2 * kPi * tone.first * t / rate);
}

inline std::vector<std::pair<double, double>> KeyTones(char key, double rowAmp, double colAmp) {
    const std::string keys(kKeys);
    const auto at = keys.find(key);
    return {{double(kRows[at / 4]), rowAmp}, {double(kColumns[at % 4]), colAmp}};
}

inline std::vector<std::int16_t> Quantise(const std::vector<double>& v) {
    std::vector<std::int16_t> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = Clip(v[i]);
    return out;
}

inline std::vector<std::int16_t> Key(char key, std::size_t count, double rowAmp, double colAmp, double rate = 44100) {
    std::vector<double> v;
    AddTones(v, 0, count, rate, KeyTones(key, rowAmp, colAmp));
    return Quantise(v);
}

inline void AddNoise(std::vector<double>& v, double sigma, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (double& x : v) x += noise(rng);
}

inline std::vector<unsigned char> Bytes(const std::vector<std::int16_t>& samples) {
    std::vector<unsigned char> out(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto u = static_cast<std::uint16_t>(samples[i]);
        out[2 * i] = static_cast<unsigned char>(u & 0xFF);
        out[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    return out;
}

// Interleaves channels into frames of `channels.size()` samples.
inline std::vector<unsigned char> Frames(const std::vector<std::vector<std::int16_t>>& channels) {
    std::vector<std::int16_t> interleaved;
    for (std::size_t t = 0; t < channels[0].size(); ++t)
        for (const auto& c : channels) interleaved.push_back(c[t]);
    return Bytes(interleaved);
}

// The digit of every block, '.' for none: the sequence is emptied before each
// block so that every block's digit shows in the digit report. The detector
// must be freshly initialised with 16-bit mono frames.
inline std::string BlockDigits(CDialwatch& d, const std::vector<std::int16_t>& samples, int blockLength) {
    d.ReportDigits(1);
    d.ClearDigits();
    const auto bytes = Bytes(samples);
    const std::size_t blocks = samples.size() / blockLength;
    for (std::size_t b = 0; b < blocks; ++b) {
        d.ResetDecoder();
        d.Process(bytes.data() + b * blockLength * 2, blockLength * 2);
    }
    std::string out(blocks, '.');
    for (unsigned short k = 0; k < d.GetDigitCount(); ++k)
        out[d.GetDigitSampleCount(k) / blockLength - 1] = static_cast<char>(d.GetDigit(k));
    return out;
}

}  // namespace tonetest
