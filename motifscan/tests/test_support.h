#pragma once
// Shared test helpers: an in-memory stream, PCM builders, deterministic
// signals, and a window into the detector's internals.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "match_state.h"
#include "motifscan.h"
#include "pattern_dsp.h"

// Sample data in memory with the stream contract of the program's file
// stream: Read returns n while inside the data, the remaining count on the
// read that crosses the end, and the (zero or negative) remainder after it.
class MemoryStream : public CIHarklingStream {
public:
    explicit MemoryStream(std::vector<unsigned char> bytes, int headerSize = 44)
        : m_bytes(std::move(bytes)), m_header(headerSize), m_remaining(static_cast<int>(m_bytes.size()))
    {
    }
    int GetLength() override { return static_cast<int>(m_bytes.size()); }
    int Read(unsigned char* buffer, int offset, int count) override
    {
        int n = count;
        if (m_pos + n > static_cast<int>(m_bytes.size()))
            n = m_pos < static_cast<int>(m_bytes.size()) ? static_cast<int>(m_bytes.size()) - m_pos : 0;
        if (m_maxChunk > 0 && n > m_maxChunk) n = m_maxChunk;
        if (n > 0) std::memcpy(buffer + offset, m_bytes.data() + m_pos, static_cast<size_t>(n));
        m_pos += n;
        const int before = m_remaining;
        m_remaining -= n;
        return m_remaining >= 0 ? n : before;
    }
    int Seek(int position) override
    {
        if (m_failSeek) return -1;
        m_pos = position;
        m_remaining = static_cast<int>(m_bytes.size()) - position;
        return m_header + position;
    }

    bool m_failSeek = false;
    int m_maxChunk = 0;  // > 0: deliver at most this many bytes per Read

private:
    std::vector<unsigned char> m_bytes;
    int m_header;
    int m_pos = 0;
    int m_remaining;
};

inline std::vector<unsigned char> Pcm16(const std::vector<short>& samples)
{
    std::vector<unsigned char> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        const unsigned short u = static_cast<unsigned short>(samples[i]);
        bytes[2 * i] = static_cast<unsigned char>(u & 0xff);
        bytes[2 * i + 1] = static_cast<unsigned char>(u >> 8);
    }
    return bytes;
}

inline tWAVEFORMATEX Format(unsigned int rate = 44100, unsigned short channels = 1)
{
    const unsigned short align = static_cast<unsigned short>(2 * channels);
    return tWAVEFORMATEX{1, channels, rate, rate * align, align, 16, 0};
}

// Deterministic uniform noise in [-amp, amp].
class Noise {
public:
    explicit Noise(std::uint32_t seed) : m_state(seed * 2654435761u + 12345u) {}
    std::uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    double Uniform() { return (Next() >> 8) * (1.0 / 8388608.0) * 2.0 - 1.0; }
    short Sample(double amp) { return static_cast<short>(std::lround(Uniform() * amp)); }

private:
    std::uint32_t m_state;
};

inline std::vector<short> NoiseSamples(size_t count, double amp, std::uint32_t seed)
{
    Noise n(seed);
    std::vector<short> s(count);
    for (auto& v : s) v = n.Sample(amp);
    return s;
}

// A sound with structure in both standard bands: bursts alternating
// between tones near 800 Hz and 2000 Hz with smooth attack and decay.
inline std::vector<short> BurstSound(double seconds, double amp, std::uint32_t seed, int rate = 44100)
{
    Noise n(seed);
    const size_t count = static_cast<size_t>(seconds * rate);
    std::vector<short> s(count);
    size_t pos = 0;
    while (pos < count) {
        const size_t len = static_cast<size_t>((0.05 + 0.15 * (n.Uniform() + 1.0) / 2.0) * rate);
        const size_t gap = static_cast<size_t>((0.02 + 0.1 * (n.Uniform() + 1.0) / 2.0) * rate);
        const double f = (n.Next() & 1) ? 780.0 + 40.0 * n.Uniform() : 1980.0 + 40.0 * n.Uniform();
        const double a = amp * (0.4 + 0.3 * (n.Uniform() + 1.0));
        for (size_t i = 0; i < len && pos + i < count; ++i) {
            const double env = std::sin(M_PI * static_cast<double>(i) / static_cast<double>(len));
            s[pos + i] = static_cast<short>(std::lround(a * env * std::sin(2.0 * M_PI * f * i / rate)));
        }
        pos += len + gap;
    }
    return s;
}

// A sweep from f0 to f1 Hz under a slow tremolo.
inline std::vector<short> Chirp(double seconds, double f0, double f1, double amp, int rate = 44100)
{
    const size_t count = static_cast<size_t>(seconds * rate);
    std::vector<short> s(count);
    double phase = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = f0 + (f1 - f0) * t / seconds;
        phase += 2.0 * M_PI * f / rate;
        const double env = 0.55 + 0.45 * std::sin(2.0 * M_PI * 3.0 * t) * std::sin(M_PI * t / seconds);
        s[i] = static_cast<short>(std::lround(amp * env * std::sin(phase)));
    }
    return s;
}

// Friend of CDSP and CMotifscan: read-only views of their internals.
class CMotifscanTestAccess {
public:
    static CDSP& Live(CMotifscan& d) { return d.m_dsp; }
    static int SampleCount(const CDSP& dsp) { return dsp.m_sampleCount; }
    static const float* LastEnvelope(const CDSP& dsp) { return dsp.m_lastEnvelope.get(); }
    static const CPatternDSP& Pattern(const CMotifscan& d, size_t i) { return *d.m_patterns[i]; }
    static size_t PatternCount(const CMotifscan& d) { return d.m_patterns.size(); }
    static const CIIR* BandFilters(const CMotifscan& d) { return d.m_bandFilters.get(); }
    static const CIIR* EnvelopeFilters(const CMotifscan& d) { return d.m_envelopeFilters.get(); }
    static float MatchThresholdSq(const CMotifscan& d) { return d.m_matchThresholdSq; }
    static float CoarseThreshold(const CMotifscan& d) { return d.m_coarseThreshold; }
    static int BandCount(const CMotifscan& d) { return d.m_bandCount; }
    // Forces the 128-bit kernels even where 256-bit ones would run.
    static void UseNarrowVectors(CMotifscan& d) { d.m_match->wide = false; }
};

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Event {
    unsigned short index;
    unsigned long long samples;
    float score;
};

inline std::vector<Event> TakeEvents(CMotifscan& d)
{
    std::vector<Event> out;
    for (unsigned short i = 0; i < d.GetEventCount(); ++i)
        out.push_back({d.GetEvent(i), d.GetEventSampleCount(i), d.GetEventScore(i)});
    d.ClearEventList();
    return out;
}
