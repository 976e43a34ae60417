// Landmark matcher benchmark: CLandmarkMatch::Process (and the final
// Flush) over a 16-bit mono 44.1 kHz WAV file in reads of 8192 frames, as
// the search worker feeds it, with 10, 100 and 1000 samples of 1 to 10 s on
// two threads (the core's persistent helper threads, as `-j 2` lends
// them), against the floor_filters yardstick on the same file in the same
// run. Reports medians: wall seconds, CPU seconds (user + sys of all
// threads), multiple of real time, ratio to the floor, candidates checked
// and finds at 0.5; then the time to learn 1000 samples (and index them).
//
//   landmark_bench [--floor PATH] [--wav PATH] [--minutes M] [--runs N] [--samples N]
//   landmark_bench --memory N [--wav PATH] [--minutes M]
//
// --memory N: nothing but one matcher with N samples learnt and run over
// the input once; prints the process's peak resident size, so the figure
// is the matcher's (plus the program's own few MB).
//
// The input (written once if missing; deterministic) is brown noise with
// one of ten learnt sounds inserted every 20 seconds.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "harkling_testdata/synth.h"
#include "harkling_testdata/wav_writer.h"
#include "landmark.h"
#include "part_threads.h"

#ifndef FLOOR_FILTERS_PATH
#define FLOOR_FILTERS_PATH "floor_filters"
#endif

namespace {

using bench::kRate;
using Clock = std::chrono::steady_clock;

double SoundSeconds(int k) { return 1.05 + 8.9 * std::fmod(k * 0.618034, 1.0); }  // 1 .. 10 s

// Sound k: chirps between random frequencies with gaps, its own seed.
testdata::Signal Sound(int k) {
    testdata::Xorshift rng(100 + std::uint64_t(k));
    testdata::Signal s =
        testdata::RandomChirps(SoundSeconds(k), 400.0, 6000.0, 8000.0, kRate, 0.05, 0.3, 0.4, 0.08, rng);
    testdata::Fade(s, 220);
    return s;
}

bool InputIsWritten(const std::string& path, long frames) {
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) return false;
    std::fseek(probe, 0, SEEK_END);
    const long size = std::ftell(probe);
    std::fclose(probe);
    return size == bench::kHeaderBytes + frames * 2;
}

bool WriteInput(const std::string& path, long frames) {
    std::vector<testdata::Signal> sounds;
    for (int k = 0; k < 10; ++k) sounds.push_back(Sound(k));
    testdata::BrownNoiseSource brown(600.0, 1);
    const long every = 20L * kRate;
    return bench::WriteInput(path, frames, [&](long t) {
        double x = brown.Next();
        const long cycle = t / every, inCycle = t % every - long(kRate);
        const testdata::Signal& s = sounds[std::size_t(cycle % 10)];
        if (inCycle >= 0 && inCycle < long(s.size())) x += s[std::size_t(inCycle)];
        return x;
    });
}

// User + system seconds so far of every thread of the process (or of its
// finished children: the yardstick).
double CpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Learns `samples` sounds; the CPU seconds of learning and indexing alone
// (not of making the sounds).
double LearnAll(CLandmarkSet& set, int samples) {
    set.Init(LandmarkConfig{});
    double cpu = 0.0;
    for (int k = 0; k < samples; ++k) {
        const std::vector<unsigned char> b = testdata::Pcm16Bytes(testdata::ToPcm16(Sound(k)));
        const double cpu0 = CpuSeconds();
        set.AddSample(b.data(), b.size(), testdata::Pcm16Format(1, kRate), 0);
        cpu += CpuSeconds() - cpu0;
    }
    const double cpu0 = CpuSeconds();
    CLandmarkMatch indexer;  // attaching builds the index once
    indexer.Init(LandmarkConfig{});
    indexer.AttachSamples(set);
    return cpu + CpuSeconds() - cpu0;
}

class CHelpers final : public ILandmarkParallel {
public:
    explicit CHelpers(unsigned helpers) : m_threads(helpers) {}
    void Run(unsigned parts, void (*work)(void*, unsigned), void* ctx) override { m_threads.Run(parts, work, ctx); }

private:
    CPartThreads m_threads;
};

struct Run {
    double seconds = 0;
    double cpu = 0;
    long finds = 0;
    unsigned long long candidates = 0;
};

Run RunMatcher(const std::string& path, const CLandmarkSet& set, bool twoThreads) {
    Run run;
    CLandmarkMatch m;
    if (!m.Init(LandmarkConfig{}) || !m.AttachSamples(set)) return run;
    CHelpers helper(twoThreads ? 1 : 0);
    if (twoThreads) m.SetParallel(&helper, 2);
    m.SetThreshold(0.5f);
    const double cpu0 = CpuSeconds();
    run.seconds = bench::TimeProcess(path, m, [&](int found) {
        if (found) {
            run.finds += long(m.GetFindCount());
            m.ClearFinds();
        }
    });
    const auto t0 = Clock::now();
    m.Flush();
    run.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    run.cpu = CpuSeconds() - cpu0;
    run.finds += long(m.GetFindCount());
    run.candidates = m.CandidateCount();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int only = -1, memory = 0;
    const bench::Options options =
        bench::ParseOptions(argc, argv, {FLOOR_FILTERS_PATH, "landmark_bench_input.wav", 120, 1},
                            [&](const std::string& key, const char* value) {
                                if (key == "--samples") only = std::atoi(value);
                                if (key == "--memory") memory = std::atoi(value);
                            });
    const long frames = bench::Frames(options);
    if (!InputIsWritten(options.wav, frames) && !WriteInput(options.wav, frames)) {
        std::fprintf(stderr, "cannot write %s\n", options.wav.c_str());
        return 1;
    }
    const double audio = double(frames) / kRate;
    if (memory > 0) {
        CLandmarkSet set;
        LearnAll(set, memory);
        const Run run = RunMatcher(options.wav, set, true);
        std::printf(
            "landmark_bench: %d samples of 1 to 10 s over %.0f s of audio, -j 2: peak resident size %ld KiB"
            " (index and templates %.1f MiB; %ld finds)\n",
            memory, audio, bench::PeakResidentKiB(), set.MemoryBytes() / 1048576.0, run.finds);
        return 0;
    }
    std::printf("landmark_bench: %s, %.0f s of audio, %d runs, medians\n", options.wav.c_str(), audio, options.runs);
    const int counts[] = {10, 100, 1000};
    std::vector<double> floorTimes, floorCpus;
    std::vector<std::vector<double>> times(3), cpus(3);
    std::vector<Run> last(3);
    double learn1000 = -1.0;
    for (int r = 0; r < options.runs; ++r) {
        const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
        const double t = bench::RunFloor(options.floor, options.wav);
        if (t > 0) {
            floorTimes.push_back(t);
            floorCpus.push_back(CpuSeconds(RUSAGE_CHILDREN) - cpu0);
        }
        for (int c = 0; c < 3; ++c) {
            if (only >= 0 && counts[c] != only) continue;
            CLandmarkSet set;
            const double learn = LearnAll(set, counts[c]);
            if (counts[c] == 1000) learn1000 = learn;
            last[std::size_t(c)] = RunMatcher(options.wav, set, true);
            times[std::size_t(c)].push_back(last[std::size_t(c)].seconds);
            cpus[std::size_t(c)].push_back(last[std::size_t(c)].cpu);
        }
    }
    const double floorTime = bench::Median(floorTimes);
    if (floorTime > 0)
        std::printf("  floor_filters           %8.3f s  cpu %8.3f s  %7.0fx real time\n", floorTime,
                    bench::Median(floorCpus), audio / floorTime);
    else
        std::printf("  floor_filters           not available (%s)\n", options.floor.c_str());
    for (int c = 0; c < 3; ++c) {
        if (times[std::size_t(c)].empty()) continue;
        const double t = bench::Median(times[std::size_t(c)]);
        const double cpu = bench::Median(cpus[std::size_t(c)]);
        std::printf("  %4d samples, -j 2      %8.3f s  cpu %8.3f s  %7.0fx real time", counts[c], t, cpu, audio / t);
        if (floorTime > 0) std::printf("  %5.2fx floor (cpu %5.2fx)", t / floorTime, cpu / bench::Median(floorCpus));
        std::printf("  %llu checked, %ld finds\n", last[std::size_t(c)].candidates, last[std::size_t(c)].finds);
    }
    if (learn1000 >= 0) std::printf("  learning 1000 samples of 1 to 10 s: cpu %.2f s\n", learn1000);
    return 0;
}
