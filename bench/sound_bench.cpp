// Sound search benchmark: CMotifscan::Process over a 16-bit mono 44.1 kHz
// WAV file in reads of 8192 frames (as the search worker feeds it), with
// 0, 1, 10 and 100 learnt patterns (10 and 100 also matched on two
// threads by the core's CParallelMatcher), against the floor_filters yardstick on
// the same file in the same run. Reports medians: seconds, multiple of
// real time, ratio to the floor, events, and the peak resident size. Then
// learning the 100 sounds into a pattern set (about 550 s of audio, from
// memory): singly, in one call, and in one call on two threads; as
// multiples of real time and against the floor's speed.
//
//   sound_bench [--floor PATH] [--wav PATH] [--minutes M] [--runs N]
//
// The input (written once if missing; deterministic) is brown-ish noise
// with one of ten learnt sounds inserted every 20 seconds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "byte_stream.h"
#include "harkling_testdata/synth.h"
#include "harkling_testdata/wav_writer.h"
#include "motifscan.h"
#include "parallel_matcher.h"

#ifndef FLOOR_FILTERS_PATH
#define FLOOR_FILTERS_PATH "floor_filters"
#endif

namespace {

using bench::kRate;

// A sound of `seconds`: tone bursts near 800 or 2000 Hz with sine
// envelopes and short gaps, different for every seed.
std::vector<short> MakeSound(double seconds, std::uint32_t seed) {
    testdata::Xorshift rng(seed);
    const std::size_t count = static_cast<std::size_t>(seconds * kRate);
    std::vector<short> s(count, 0);
    std::size_t pos = 0;
    while (pos < count) {
        const std::size_t len = static_cast<std::size_t>((0.04 + 0.2 * rng.Uniform()) * kRate);
        const std::size_t gap = static_cast<std::size_t>((0.01 + 0.1 * rng.Uniform()) * kRate);
        const double f = (rng.Next() & 1) ? 760 + 80 * rng.Uniform() : 1960 + 80 * rng.Uniform();
        const double a = 3000 + 6000 * rng.Uniform();
        for (std::size_t i = 0; i < len && pos + i < count; ++i)
            s[pos + i] =
                static_cast<short>(std::lround(a * std::sin(M_PI * i / len) * std::sin(2 * M_PI * f * i / kRate)));
        pos += len + gap;
    }
    return s;
}

double SoundSeconds(int k) {
    return 1.05 + 8.9 * std::fmod(k * 0.618034, 1.0);  // spread over 1 .. 10 s
}

// Brown-ish noise with sound k % 10 one second into every 20-second cycle k.
bool WriteInput(const std::string& path, long frames) {
    std::vector<std::vector<short>> sounds;
    for (int k = 0; k < 10; ++k) sounds.push_back(MakeSound(SoundSeconds(k), 100 + k));
    testdata::Xorshift rng(1);
    double brown = 0;
    const long every = 20L * kRate;
    return bench::WriteInput(path, frames, [&](long t) {
        brown = 0.98 * brown + 300.0 * (rng.Uniform() - 0.5);
        double x = brown + 600.0 * (rng.Uniform() - 0.5);
        const long cycle = t / every, inCycle = t % every - kRate;
        const std::vector<short>& sound = sounds[static_cast<std::size_t>(cycle % 10)];
        if (inCycle >= 0 && inCycle < static_cast<long>(sound.size())) x += sound[static_cast<std::size_t>(inCycle)];
        return x;
    });
}

tWAVEFORMATEX MonoFormat() { return testdata::Pcm16Format(1, kRate); }

struct Run {
    double seconds = 0;
    long events = 0;
};

// The same learnt sounds, matched on `threads` threads by the core's
// CParallelMatcher; the time includes its Finish.
Run RunThreads(const std::string& path, int patterns, int threads) {
    Run run;
    CPatternSet set;
    if (!set.Init(kRate)) return run;
    for (int k = 0; k < patterns; ++k) {
        const std::vector<unsigned char> bytes = testdata::Pcm16Bytes(MakeSound(SoundSeconds(k), 100 + k));
        CByteStream stream(bytes);
        set.AddPattern16bit(&stream, MonoFormat(), 0);
    }
    struct Feeder {
        CParallelMatcher matcher;
        std::uint64_t block = 0;
        int Process(const unsigned char* data, int bytes) {
            matcher.Feed(data, bytes, block++);
            return 0;
        }
    } feeder{CParallelMatcher(threads, [&](std::uint64_t, const std::vector<CParallelMatcher::Event>& found) {
        run.events += static_cast<long>(found.size());
    })};
    if (!feeder.matcher.Start(set, 0.7f, 0.2f, {}, MonoFormat())) return run;
    run.seconds = bench::TimeProcess(path, feeder, [](int) {});
    const auto t0 = std::chrono::steady_clock::now();
    feeder.matcher.Finish();
    run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return run;
}

// Learns `patterns` sounds, then times Process alone over the file's data.
Run RunDetector(const std::string& path, int patterns, int threads) {
    if (threads > 1) return RunThreads(path, patterns, threads);
    Run run;
    CMotifscan detector;
    if (!detector.Init(kRate, 1)) return run;
    for (int k = 0; k < patterns; ++k) {
        const std::vector<unsigned char> bytes = testdata::Pcm16Bytes(MakeSound(SoundSeconds(k), 100 + k));
        CByteStream stream(bytes);
        detector.AddPattern16bit(&stream, MonoFormat(), 0);
    }
    detector.SetThreshold(0.7f);
    detector.SetWaveParam(MonoFormat());
    run.seconds = bench::TimeProcess(path, detector, [&](int found) {
        if (found) {
            run.events += detector.GetEventCount();
            detector.ClearEventList();
        }
    });
    return run;
}

// Seconds to learn the first `count` sounds into a set, one at a time
// (`threads` 0) or all in one call (side by side) on `threads` threads;
// streams are built beforehand, only learning is timed. Their seconds of
// audio in `audio`.
double TimeLearning(int count, int threads, double& audio) {
    std::vector<std::vector<unsigned char>> bytes(static_cast<std::size_t>(count));
    std::vector<std::unique_ptr<CByteStream>> streams;
    std::vector<PATTERN_SOURCE> sources;
    audio = 0;
    for (int k = 0; k < count; ++k) {
        const std::vector<short> sound = MakeSound(SoundSeconds(k), 100 + k);
        audio += static_cast<double>(sound.size()) / kRate;
        bytes[static_cast<std::size_t>(k)] = testdata::Pcm16Bytes(sound);
        streams.push_back(std::make_unique<CByteStream>(bytes[static_cast<std::size_t>(k)]));
        sources.push_back({streams.back().get(), MonoFormat(), 0, 0});
    }
    CPatternSet set;
    if (!set.Init(kRate)) return 0;
    const auto t0 = std::chrono::steady_clock::now();
    if (threads > 0)
        set.AddPatterns16bit(sources.data(), count, threads);
    else
        for (auto& stream : streams) set.AddPattern16bit(stream.get(), MonoFormat(), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return set.GetPatternCount() == count ? seconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int only = -1;  // --patterns N: time only that count (profiling)
    const bench::Options options = bench::ParseOptions(argc, argv, {FLOOR_FILTERS_PATH, "sound_bench_input.wav", 10, 5},
                                                       [&](const std::string& key, const char* value) {
                                                           if (key == "--patterns") only = std::atoi(value);
                                                       });
    const std::string& floor = options.floor;
    const std::string& wav = options.wav;
    const int runs = options.runs;
    const long frames = bench::Frames(options);
    if (!bench::InputIsWritten(wav, frames) && !WriteInput(wav, frames)) {
        std::fprintf(stderr, "cannot write %s\n", wav.c_str());
        return 1;
    }
    const double audio = static_cast<double>(frames) / kRate;
    std::printf("sound_bench: %s, %.0f s of audio, %d runs, medians\n", wav.c_str(), audio, runs);

    // Interleave the floor with the detector runs so both see the same noise.
    const struct { int patterns, threads; } rows[] = {{0, 1}, {1, 1}, {10, 1}, {100, 1}, {10, 2}, {100, 2}};
    constexpr int kRows = sizeof rows / sizeof rows[0];
    std::vector<double> floorTimes;
    std::vector<std::vector<double>> times(kRows);
    std::vector<long> events(kRows);
    constexpr int kLearnings = 3;                // how TimeLearning is asked
    std::vector<double> learnTimes[kLearnings];  // singly, at once, at once on two threads
    double learnAudio = 0;
    for (int r = 0; r < runs; ++r) {
        for (int threads = 0; threads < kLearnings; ++threads) {
            const double learn = TimeLearning(100, threads, learnAudio);
            if (learn > 0) learnTimes[threads].push_back(learn);
        }
        const double t = bench::RunFloor(floor, wav);
        if (t > 0) floorTimes.push_back(t);
        for (int c = 0; c < kRows; ++c) {
            if (only >= 0 && rows[c].patterns != only) continue;
            const Run run = RunDetector(wav, rows[c].patterns, rows[c].threads);
            times[c].push_back(run.seconds);
            events[c] = run.events;
        }
    }
    const double floorTime = bench::Median(floorTimes);
    if (floorTime > 0)
        std::printf("  floor_filters      %8.3f s  %7.0fx real time\n", floorTime, audio / floorTime);
    else
        std::printf("  floor_filters      not available (%s)\n", floor.c_str());
    for (int c = 0; c < kRows; ++c) {
        if (times[c].empty()) continue;
        const double t = bench::Median(times[c]);
        std::printf("  %3d patterns, %d thr %7.3f s  %7.0fx real time", rows[c].patterns, rows[c].threads, t,
                    audio / t);
        if (floorTime > 0) std::printf("  %5.2fx floor", t / floorTime);
        std::printf("  %ld events\n", events[c]);
    }
    const char* learnNames[kLearnings] = {"learning 100 singly", "learning 100 at once", "at once, 2 threads"};
    for (int threads = 0; threads < kLearnings; ++threads) {
        const double learnTime = bench::Median(learnTimes[threads]);
        if (learnTime <= 0) {
            std::printf("  %s  failed\n", learnNames[threads]);
            continue;
        }
        // Against the floor at its speed per second of audio.
        std::printf("  %-20s %6.3f s  %7.0fx real time", learnNames[threads], learnTime, learnAudio / learnTime);
        if (floorTime > 0) std::printf("  %5.2fx floor", learnTime / (floorTime * learnAudio / audio));
        std::printf("  (%.0f s of audio)\n", learnAudio);
    }
    std::printf("  peak resident size %ld KiB\n", bench::PeakResidentKiB());
    return 0;
}
