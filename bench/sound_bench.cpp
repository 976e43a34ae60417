// Sound search benchmark: CMotifscan::Process over a 16-bit mono 44.1 kHz
// WAV file in reads of 8192 frames (as the search worker feeds it), with
// 0, 1, 10 and 100 learnt patterns, against the floor_filters yardstick on
// the same file in the same run. Reports medians: seconds, multiple of
// real time, ratio to the floor, events, and the peak resident size.
//
//   sound_bench [--floor PATH] [--wav PATH] [--minutes M] [--runs N]
//
// The input (written once if missing; deterministic) is brown-ish noise
// with one of ten learnt sounds inserted every 20 seconds.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "motifscan.h"

#ifndef FLOOR_FILTERS_PATH
#define FLOOR_FILTERS_PATH "floor_filters"
#endif

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr int kFramesPerRead = 8192;

class Rng {
public:
    explicit Rng(std::uint32_t seed) : m_state(seed * 747796405u + 2891336453u) {}
    std::uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    double Uniform() { return (Next() >> 8) * (1.0 / 16777216.0); }  // [0, 1)

private:
    std::uint32_t m_state;
};

// A sound of `seconds`: tone bursts near 800 or 2000 Hz with sine
// envelopes and short gaps, different for every seed.
std::vector<short> MakeSound(double seconds, std::uint32_t seed)
{
    Rng rng(seed);
    const std::size_t count = static_cast<std::size_t>(seconds * kRate);
    std::vector<short> s(count, 0);
    std::size_t pos = 0;
    while (pos < count) {
        const std::size_t len = static_cast<std::size_t>((0.04 + 0.2 * rng.Uniform()) * kRate);
        const std::size_t gap = static_cast<std::size_t>((0.01 + 0.1 * rng.Uniform()) * kRate);
        const double f = (rng.Next() & 1) ? 760 + 80 * rng.Uniform() : 1960 + 80 * rng.Uniform();
        const double a = 3000 + 6000 * rng.Uniform();
        for (std::size_t i = 0; i < len && pos + i < count; ++i)
            s[pos + i] = static_cast<short>(std::lround(a * std::sin(M_PI * i / len) * std::sin(2 * M_PI * f * i / kRate)));
        pos += len + gap;
    }
    return s;
}

double SoundSeconds(int k)
{
    return 1.05 + 8.9 * std::fmod(k * 0.618034, 1.0);  // spread over 1 .. 10 s
}

void PutLe(std::FILE* f, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}

bool WriteInput(const std::string& path, long frames)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const auto dataBytes = static_cast<std::uint32_t>(frames * 2);
    std::fwrite("RIFF", 1, 4, f);
    PutLe(f, 36 + dataBytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    PutLe(f, 16, 4);
    PutLe(f, 1, 2);
    PutLe(f, 1, 2);
    PutLe(f, kRate, 4);
    PutLe(f, kRate * 2, 4);
    PutLe(f, 2, 2);
    PutLe(f, 16, 2);
    std::fwrite("data", 1, 4, f);
    PutLe(f, dataBytes, 4);

    std::vector<std::vector<short>> sounds;
    for (int k = 0; k < 10; ++k)
        sounds.push_back(MakeSound(SoundSeconds(k), 100 + k));
    Rng rng(1);
    double brown = 0;
    const long every = 20L * kRate;
    std::vector<unsigned char> piece;
    for (long t = 0; t < frames; ++t) {
        brown = 0.98 * brown + 300.0 * (rng.Uniform() - 0.5);
        double x = brown + 600.0 * (rng.Uniform() - 0.5);
        const long cycle = t / every, inCycle = t % every - kRate;
        const std::vector<short>& sound = sounds[static_cast<std::size_t>(cycle % 10)];
        if (inCycle >= 0 && inCycle < static_cast<long>(sound.size()))
            x += sound[static_cast<std::size_t>(inCycle)];
        const long v = std::lround(std::max(-32768.0, std::min(32767.0, x)));
        piece.push_back(static_cast<unsigned char>(v & 0xFF));
        piece.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        if (piece.size() >= 1 << 16) {
            std::fwrite(piece.data(), 1, piece.size(), f);
            piece.clear();
        }
    }
    std::fwrite(piece.data(), 1, piece.size(), f);
    return std::fclose(f) == 0;
}

class MemoryStream : public CIHarklingStream {
public:
    explicit MemoryStream(const std::vector<short>& s) : m_bytes(s.size() * 2)
    {
        for (std::size_t i = 0; i < s.size(); ++i) {
            m_bytes[2 * i] = static_cast<unsigned char>(static_cast<unsigned short>(s[i]) & 0xFF);
            m_bytes[2 * i + 1] = static_cast<unsigned char>(static_cast<unsigned short>(s[i]) >> 8);
        }
    }
    int GetLength() override { return static_cast<int>(m_bytes.size()); }
    int Read(unsigned char* buffer, int offset, int count) override
    {
        const int n = std::max(0, std::min(count, static_cast<int>(m_bytes.size()) - m_pos));
        std::memcpy(buffer + offset, m_bytes.data() + m_pos, static_cast<std::size_t>(n));
        m_pos += n;
        return n;
    }
    int Seek(int position) override
    {
        m_pos = position;
        return 44 + position;
    }

private:
    std::vector<unsigned char> m_bytes;
    int m_pos = 0;
};

tWAVEFORMATEX MonoFormat()
{
    return tWAVEFORMATEX{1, 1, kRate, kRate * 2, 2, 16, 0};
}

struct Run {
    double seconds = 0;
    long events = 0;
};

// Learns `patterns` sounds, then times Process alone over the file's data.
Run RunDetector(const std::string& path, int patterns)
{
    Run run;
    CMotifscan detector;
    if (!detector.Init(kRate, 1))
        return run;
    for (int k = 0; k < patterns; ++k) {
        MemoryStream stream(MakeSound(SoundSeconds(k), 100 + k));
        detector.AddPattern16bit(&stream, MonoFormat(), 0);
    }
    detector.SetThreshold(0.7f);
    detector.SetWaveParam(MonoFormat());
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fseek(f, 44, SEEK_SET) != 0)
        return run;
    std::vector<unsigned char> buffer(kFramesPerRead * 2);
    std::chrono::steady_clock::duration spent{};
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        if (n == 0)
            break;
        const auto t0 = std::chrono::steady_clock::now();
        const int found = detector.Process(buffer.data(), static_cast<int>(n));
        spent += std::chrono::steady_clock::now() - t0;
        if (found) {
            run.events += detector.GetEventCount();
            detector.ClearEventList();
        }
    }
    std::fclose(f);
    run.seconds = std::chrono::duration<double>(spent).count();
    return run;
}

double RunFloor(const std::string& floor, const std::string& wav)
{
    const std::string command = "'" + floor + "' '" + wav + "' 2>&1";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char line[512];
    double seconds = -1;
    while (std::fgets(line, sizeof line, p))
        if (const char* at = std::strstr(line, "time_s="))
            seconds = std::atof(at + 7);
    return pclose(p) == 0 ? seconds : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    std::string floor = FLOOR_FILTERS_PATH, wav = "sound_bench_input.wav";
    double minutes = 10;
    int runs = 5;
    int only = -1;  // --patterns N: time only that count (profiling)
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--floor")
            floor = argv[i + 1];
        else if (key == "--wav")
            wav = argv[i + 1];
        else if (key == "--minutes")
            minutes = std::atof(argv[i + 1]);
        else if (key == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--patterns")
            only = std::atoi(argv[i + 1]);
    }
    const long frames = static_cast<long>(minutes * 60 * kRate);
    if (std::FILE* probe = std::fopen(wav.c_str(), "rb")) {
        std::fseek(probe, 0, SEEK_END);
        const long size = std::ftell(probe);
        std::fclose(probe);
        if (size != 44 + frames * 2 && !WriteInput(wav, frames))
            return 1;
    } else if (!WriteInput(wav, frames)) {
        std::fprintf(stderr, "cannot write %s\n", wav.c_str());
        return 1;
    }
    const double audio = static_cast<double>(frames) / kRate;
    std::printf("sound_bench: %s, %.0f s of audio, %d runs, medians\n", wav.c_str(), audio, runs);

    // Interleave the floor with the detector runs so both see the same noise.
    const int counts[] = {0, 1, 10, 100};
    std::vector<double> floorTimes;
    std::vector<std::vector<double>> times(4);
    std::vector<long> events(4);
    for (int r = 0; r < runs; ++r) {
        const double t = RunFloor(floor, wav);
        if (t > 0)
            floorTimes.push_back(t);
        for (int c = 0; c < 4; ++c) {
            if (only >= 0 && counts[c] != only)
                continue;
            const Run run = RunDetector(wav, counts[c]);
            times[c].push_back(run.seconds);
            events[c] = run.events;
        }
    }
    const double floorTime = Median(floorTimes);
    if (floorTime > 0)
        std::printf("  floor_filters      %8.3f s  %7.0fx real time\n", floorTime, audio / floorTime);
    else
        std::printf("  floor_filters      not available (%s)\n", floor.c_str());
    for (int c = 0; c < 4; ++c) {
        if (times[c].empty())
            continue;
        const double t = Median(times[c]);
        std::printf("  %3d patterns       %8.3f s  %7.0fx real time", counts[c], t, audio / t);
        if (floorTime > 0)
            std::printf("  %5.2fx floor", t / floorTime);
        std::printf("  %ld events\n", events[c]);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("  peak resident size %ld KiB\n", usage.ru_maxrss);
    return 0;
}
