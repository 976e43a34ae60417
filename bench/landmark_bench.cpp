// Landmark matcher benchmark: CLandmarkMatch::Process (and the final
// Flush) over a 16-bit mono 44.1 kHz WAV file in reads of 8192 frames, as
// the search worker feeds it, with 10, 100 and 1000 samples on two threads
// (the core's persistent helper threads, as `-j 2` lends them), against
// the floor_filters yardstick on the same file in the same run. Reports
// medians: wall seconds, CPU seconds (user + sys of all threads), multiple
// of real time, ratio to the floor beside its aim, candidates checked and
// finds at 0.5; then the CPU and wall time to learn 1000 samples (and
// index them) on one thread and on two.
//
//   landmark_bench [--floor PATH] [--wav PATH] [--minutes M] [--runs N] [--samples N]
//   landmark_bench --memory N [--wav PATH] [--minutes M]
//
// --memory N: nothing but one matcher with N samples learnt and run over
// the input once; prints the process's peak resident size beside its aim,
// so the figure is the matcher's (plus the program's own few MB).
//
// Sounds: real recordings when the sound packages the realistic sets use
// are installed (effects, then voice prompts, then pieces of music; each
// up to 10 s), otherwise synthetic chirps of 1 to 10 s, which share much
// of their structure and so raise many more candidates; the output says
// which. The input (written once if missing, by a child process so that
// the peak size stays the matcher's; deterministic; its name says which
// sounds) is brown noise under a loop of music no sample is cut from,
// with one of the first ten sounds inserted every 20 seconds.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "sources.h"

#ifndef FLOOR_FILTERS_PATH
#define FLOOR_FILTERS_PATH "floor_filters"
#endif

namespace {

using bench::CpuSeconds;
using bench::kRate;

constexpr double kLongest = 10.0;             // seconds of a sample
constexpr std::size_t kBackgroundTracks = 3;  // the last music tracks: the input's background, never samples

// Where sound k comes from: a piece of a recording, or chirps.
struct Recipe {
    std::string path;
    double start = 0.0, seconds = 0.0;
};

class CSounds {
public:
    // Real recordings when there are any, up to `count` sounds.
    explicit CSounds(int count) {
        for (const realistic::EffectFile& e : realistic::ListEffects()) Add(e.path, 0.3, count);
        for (const std::string& p : realistic::ListSpeech()) Add(p, 0.5, count);
        // Then pieces of music, 1 to 10 s each, one after another in
        // each track, the tracks taken in turn (but the background's).
        std::vector<std::string> tracks = realistic::ListMusic();
        tracks.resize(tracks.size() > kBackgroundTracks ? tracks.size() - kBackgroundTracks : 0);
        std::vector<double> lengths, at(tracks.size(), 1.0);
        for (const std::string& p : tracks) lengths.push_back(realistic::FileSeconds(p));
        for (bool any = !m_recipes.empty(); any && int(m_recipes.size()) < count;) {
            any = false;
            for (std::size_t i = 0; i < tracks.size() && int(m_recipes.size()) < count; ++i) {
                const double seconds = 1.05 + 8.9 * std::fmod(double(m_recipes.size()) * 0.618034, 1.0);
                if (at[i] + seconds > lengths[i]) continue;
                m_recipes.push_back({tracks[i], at[i], seconds});
                at[i] += seconds;
                any = true;
            }
        }
        m_real = int(m_recipes.size()) >= count;
    }
    bool Real() const { return m_real; }
    const char* Kind() const {
        return m_real ? "real recordings (effects, voice prompts, pieces of music)"
                      : "synthetic chirps (the sound packages are not installed, or hold too few sounds)";
    }
    // In 16-bit units; a recording at half its full scale.
    testdata::Signal Sound(int k) const {
        if (!m_real) return bench::ChirpSound(k);
        const Recipe& r = m_recipes[std::size_t(k)];
        testdata::Signal s;
        std::string reason;
        if (!realistic::ReadMonoPiece(r.path, r.start, r.seconds, s, reason)) return bench::ChirpSound(k);
        for (float& v : s) v *= 16384.0f;
        return s;
    }

private:
    void Add(const std::string& path, double shortest, int count) {
        if (int(m_recipes.size()) >= count) return;
        const double seconds = realistic::FileSeconds(path);
        if (seconds >= shortest) m_recipes.push_back({path, 0.0, std::min(seconds, kLongest)});
    }
    std::vector<Recipe> m_recipes;
    bool m_real = false;
};

bool WriteInput(const CSounds& sounds, const std::string& path, long frames) {
    if (!sounds.Real()) return bench::WriteChirpInput(path, frames);
    std::vector<testdata::Signal> inserts;
    for (int k = 0; k < 10; ++k) inserts.push_back(sounds.Sound(k));
    // A minute of each of the background tracks, looped, at -14 dB.
    testdata::Signal music;
    const std::vector<std::string> tracks = realistic::ListMusic();
    for (std::size_t i = tracks.size() - std::min(kBackgroundTracks, tracks.size()); i < tracks.size(); ++i) {
        testdata::Signal piece;
        std::string reason;
        if (realistic::ReadMonoPiece(tracks[i], 20.0, 60.0, piece, reason))
            music.insert(music.end(), piece.begin(), piece.end());
    }
    testdata::BrownNoiseSource brown(300.0, 1);
    const long every = 20L * kRate;
    return bench::WriteInput(path, frames, [&](long t) {
        double x = brown.Next();
        if (!music.empty()) x += 32768.0 * 0.2 * music[std::size_t(t % long(music.size()))];
        const long cycle = t / every, inCycle = t % every - long(kRate);
        const testdata::Signal& s = inserts[std::size_t(cycle % 10)];
        if (inCycle >= 0 && inCycle < long(s.size())) x += s[std::size_t(inCycle)];
        return x;
    });
}

// Writes the input in a child process, so that the parent's peak size is
// the matcher's alone.
bool EnsureInput(const CSounds& sounds, const std::string& path, long frames) {
    if (bench::InputIsWritten(path, frames)) return true;
    const pid_t child = ::fork();
    if (child < 0) return WriteInput(sounds, path, frames);
    if (child == 0) ::_exit(WriteInput(sounds, path, frames) ? 0 : 1);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The input's name says which sounds it holds: "in.wav" becomes
// "in.real.wav" or "in.synthetic.wav".
std::string InputPath(const std::string& wav, bool real) {
    const std::string kind = real ? ".real" : ".synthetic";
    const std::size_t dot = wav.rfind(".wav");
    return dot == std::string::npos ? wav + kind : wav.substr(0, dot) + kind + wav.substr(dot);
}

// Files learnt in one AddSamples call, as the search learns them.
constexpr int kBatch = 32;

struct Learning {
    double cpu = 0.0, wall = 0.0;  // of learning and indexing alone (not of reading the sounds)
};

// Learns `samples` sounds on `threads` threads.
Learning LearnAll(const CSounds& sounds, CLandmarkSet& set, int samples, unsigned threads, int* refused = nullptr) {
    set.Init(LandmarkConfig{});
    Learning spent;
    int no = 0;
    const auto timed = [&](auto&& work) {
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        work();
        spent.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        spent.cpu += CpuSeconds(RUSAGE_SELF) - cpu0;
    };
    for (int k = 0; k < samples; k += kBatch) {
        std::vector<std::vector<unsigned char>> bytes;
        std::vector<LandmarkSampleSource> sources;
        for (int i = k; i < std::min(samples, k + kBatch); ++i)
            bytes.push_back(testdata::Pcm16Bytes(testdata::ToPcm16(sounds.Sound(i))));
        for (const std::vector<unsigned char>& b : bytes)
            sources.push_back({b.data(), b.size(), testdata::Pcm16Format(1, kRate), 0, 0, {}});
        timed([&] { no += int(sources.size()) - set.AddSamples(sources.data(), sources.size(), threads); });
    }
    timed([&] {
        CLandmarkMatch indexer;  // attaching builds the index once
        indexer.Init(LandmarkConfig{});
        indexer.AttachSamples(set);
    });
    if (refused) *refused = no;
    return spent;
}

class CHelpers final : public ILandmarkParallel {
public:
    explicit CHelpers(unsigned helpers) : m_threads(helpers) {}
    void Run(unsigned parts, void (*work)(void*, unsigned), void* ctx) override { m_threads.Run(parts, work, ctx); }

private:
    CPartThreads m_threads;
};

struct Run : bench::MatcherRun {
    unsigned long long candidates = 0;
};

Run RunMatcher(const std::string& path, const CLandmarkSet& set, bool twoThreads) {
    Run run;
    CLandmarkMatch m;
    if (!m.Init(LandmarkConfig{}) || !m.AttachSamples(set)) return run;
    CHelpers helper(twoThreads ? 1 : 0);
    if (twoThreads) m.SetParallel(&helper, 2);
    m.SetThreshold(0.5f);
    static_cast<bench::MatcherRun&>(run) = bench::TimeMatcher(path, m);
    run.candidates = m.CandidateCount();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int only = -1, memory = 0;
    bench::Options options = bench::ParseOptions(argc, argv, {FLOOR_FILTERS_PATH, "landmark_bench_input.wav", 120, 1},
                                                 [&](const std::string& key, const char* value) {
                                                     if (key == "--samples") only = std::atoi(value);
                                                     if (key == "--memory") memory = std::atoi(value);
                                                 });
    const CSounds sounds(std::max({memory, only, 1000}));
    options.wav = InputPath(options.wav, sounds.Real());
    const long frames = bench::Frames(options);
    if (!EnsureInput(sounds, options.wav, frames)) {
        std::fprintf(stderr, "cannot write %s\n", options.wav.c_str());
        return 1;
    }
    const double audio = double(frames) / kRate;
    if (memory > 0) {
        CLandmarkSet set;
        LearnAll(sounds, set, memory, 2);
        const Run run = RunMatcher(options.wav, set, true);
        const double aim = memory <= 100 ? 64.0 : 512.0;
        std::printf(
            "landmark_bench: %d samples (%s) over %.0f s of audio, -j 2: peak resident size %ld KiB, aim <= %.0f MiB"
            " (index and templates %.1f MiB; %ld finds)\n",
            memory, sounds.Kind(), audio, bench::PeakResidentKiB(), aim, set.MemoryBytes() / 1048576.0, run.finds);
        return 0;
    }
    std::printf("landmark_bench: %s, %.0f s of audio, %d runs, medians; samples: %s\n", options.wav.c_str(), audio,
                options.runs, sounds.Kind());
    const int counts[] = {10, 100, 1000};
    const double aims[] = {1.5, 1.5, 2.5};
    bench::CFloorRuns floorRuns;
    std::vector<std::vector<double>> times(3), cpus(3);
    std::vector<Run> last(3);
    std::vector<int> refused(3);
    Learning learn1000[2];
    bool learnt1000 = false;
    for (int r = 0; r < options.runs; ++r) {
        floorRuns.Run(options.floor, options.wav);
        for (int c = 0; c < 3; ++c) {
            if (only >= 0 && counts[c] != only) continue;
            CLandmarkSet set;
            const Learning learn = LearnAll(sounds, set, counts[c], 2, &refused[std::size_t(c)]);
            if (counts[c] == 1000 && !learnt1000) {
                CLandmarkSet alone;
                learn1000[0] = LearnAll(sounds, alone, counts[c], 1);
                learn1000[1] = learn;
                learnt1000 = true;
            }
            last[std::size_t(c)] = RunMatcher(options.wav, set, true);
            times[std::size_t(c)].push_back(last[std::size_t(c)].seconds);
            cpus[std::size_t(c)].push_back(last[std::size_t(c)].cpu);
        }
    }
    const double floorTime = floorRuns.Seconds();
    floorRuns.Print(options.floor, audio, 24);
    for (int c = 0; c < 3; ++c) {
        if (times[std::size_t(c)].empty()) continue;
        const double t = bench::Median(times[std::size_t(c)]);
        const double cpu = bench::Median(cpus[std::size_t(c)]);
        std::printf("  %4d samples, -j 2      %8.3f s  cpu %8.3f s  %7.0fx real time", counts[c], t, cpu, audio / t);
        if (floorTime > 0)
            std::printf("  %5.2fx floor (aim <= %.1fx; cpu %5.2fx)", t / floorTime, aims[c], cpu / floorRuns.Cpu());
        std::printf("  %llu checked, %ld finds", last[std::size_t(c)].candidates, last[std::size_t(c)].finds);
        if (refused[std::size_t(c)] > 0) std::printf(", %d samples refused", refused[std::size_t(c)]);
        std::printf("\n");
    }
    for (unsigned j = 0; learnt1000 && j < 2; ++j)
        std::printf("  learning 1000 samples, -j %u: cpu %.2f s, wall %.2f s (aim <= 10 s)\n", j + 1, learn1000[j].cpu,
                    learn1000[j].wall);
    return 0;
}
